/*
 * Covers the counters in CAppState and how the store and the attached view use them. AllSet gives
 * each counter its own value, so the tests can tell which ones ResetStats or Recount touched.
 * CountingView records the refreshes that reach it. The store tests add, merge and remove records,
 * call Recount, and compare the counters with expected numbers or with a separate walk over the
 * records.
 */
#include "AppState.h"
#include "CreditStore.h"
#include "TestRecords.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

struct CountingView : IStatsView {
    void UpdateValues() override { ++updates; }
    int updates = 0;
};

// Numbers the counters 1 to 10 in the order listed, the three client counters first and the seven
// import counters from 4 on. A swapped or wrongly cleared counter then shows by its value.
CreditStats AllSet() {
    CreditStats s;
    std::uint32_t v = 1;
    for (auto* f :
         {&s.clientCount, &s.clientsWithSui, &s.clientsWithTip, &s.importTotal, &s.importRead,
          &s.importWithSui, &s.importWithTip, &s.importEmpty, &s.importNew, &s.importUpdated})
        *f = v++;
    return s;
}

TEST(CreditStatsTest, CountersComeInTheirOrder) {
    // Ten counters of four bytes leave no room for padding, which lets the loop below read the
    // struct as a plain array.
    static_assert(sizeof(CreditStats) == 40);
    const CreditStats s = AllSet();
    const auto* raw = reinterpret_cast<const std::uint32_t*>(&s);
    for (std::uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(raw[i], i + 1);
}

TEST(CreditStatsTest, ResetStatsKeepsFileCountersUnlessAsked) {
    CAppState app;
    CountingView view;
    app.AttachView(&view);
    app.stats = AllSet();
    app.ResetStats(false);
    EXPECT_EQ(app.stats.clientCount, 1u);
    EXPECT_EQ(app.stats.clientsWithSui, 2u);
    EXPECT_EQ(app.stats.clientsWithTip, 3u);
    EXPECT_EQ(BytesOf(app.stats).size(), 40u);
    // Only the seven import counters may drop to zero; comparing all the bytes also catches a
    // change to the three that must stay.
    CreditStats expected = AllSet();
    expected.importTotal = expected.importRead = expected.importWithSui = expected.importWithTip =
        expected.importEmpty = expected.importNew = expected.importUpdated = 0;
    EXPECT_EQ(BytesOf(app.stats), BytesOf(expected));

    app.ResetStats(true);
    EXPECT_EQ(BytesOf(app.stats), BytesOf(CreditStats{}));
    EXPECT_EQ(view.updates, 0) << "ResetStats does not refresh";
}

TEST(CreditStatsTest, RefreshReachesTheAttachedViewOnly) {
    CAppState app;
    app.RefreshInfoView(); // no view: nothing happens
    CountingView view;
    app.AttachView(&view);
    app.RefreshInfoView();
    // Attaching null detaches the view, so the refresh after it must not raise the count above 1.
    app.AttachView(nullptr);
    app.RefreshInfoView();
    EXPECT_EQ(view.updates, 1);
}

TEST(CreditStatsTest, RecountCountsSuiAndTipAndSetsHasData) {
    CAppState app;
    CountingView view;
    app.AttachView(&view);
    CCreditStore store(app);
    bool changed;
    store.AddOrMerge(MakeRecord({.hash = HashFor(1), .uploaded = 1, .suiFill = 1}), changed);
    store.AddOrMerge(MakeRecord({.hash = HashFor(2), .uploaded = 1, .tip = 4}), changed);
    store.AddOrMerge(MakeRecord({.hash = HashFor(3), .uploaded = 1, .tip = 4, .suiFill = 2}),
                     changed);
    // A SUI size without SUI bytes does not count as a SUI, so the expected SUI count is 2, from
    // records 1 and 3.
    store.AddOrMerge(MakeRecord({.hash = HashFor(4), .uploaded = 1, .suiSize = 9}), changed);
    app.stats = AllSet();
    EXPECT_FALSE(app.hasData) << "adding alone does not set hasData";
    store.Recount();
    EXPECT_EQ(app.stats.clientCount, 4u);
    EXPECT_EQ(app.stats.clientsWithSui, 2u);
    EXPECT_EQ(app.stats.clientsWithTip, 2u);
    // This 4 is the value AllSet gave importTotal, not the number of records, which happens to be
    // 4 as well.
    EXPECT_EQ(app.stats.importTotal, 4u) << "import counters are left alone";
    EXPECT_TRUE(app.hasData);
    EXPECT_EQ(view.updates, 1);
}

// The counters are kept as records come and change: after every step they must be what a
// count of the records gives.
TEST(CreditStatsTest, RecountGivesWhatTheRecordsHoldAfterMergesRemovalsAndClear) {
    CAppState app;
    CCreditStore store(app);
    const auto add = [&](const RecordSpec& spec) {
        bool changed;
        store.AddOrMerge(MakeRecord(spec), changed);
    };
    // The order matters, as each step builds on the store the last one left. After step 6 there
    // are 3 records, 2 with a SUI and 3 with a TIP. Step 7 removes record 2, leaving 2, 1 and 2.
    // Step 8 removes both others, since each has a TIP, so step 9 starts from an empty store.
    const std::function<void()> steps[] = {
        [&] { add({.hash = HashFor(1), .uploaded = 1}); },
        [&] { add({.hash = HashFor(1), .uploaded = 1, .suiFill = 3}); }, // gains a SUI
        [&] { add({.hash = HashFor(1), .uploaded = 1, .suiFill = 4}); }, // another SUI
        [&] { add({.hash = HashFor(1), .uploaded = 1, .tip = 5}); },     // gains a TIP
        [&] { add({.hash = HashFor(1), .uploaded = 1}); },               // keeps both
        [&] { add({.hash = HashFor(2), .uploaded = 1, .tip = 6, .suiFill = 1}); },
        [&] { add({.hash = HashFor(3), .uploaded = 1, .tip = 7}); },
        [&] { store.Remove([](const CreditRecord& r) { return r.userHash == HashFor(2); }); },
        [&] { store.Remove([](const CreditRecord& r) { return r.tip != 0u; }); },
        [&] { add({.hash = HashFor(4), .uploaded = 1, .suiFill = 2}); },
        [&] { store.Clear(); },
        [&] { add({.hash = HashFor(5), .uploaded = 1, .tip = 1}); },
    };
    for (std::size_t step = 0; step < std::size(steps); ++step) {
        SCOPED_TRACE(step);
        steps[step]();
        store.Recount();
        // Counted afresh from the records at each step, so an error in the kept counters cannot
        // hide in the expected values.
        std::uint32_t count = 0, withSui = 0, withTip = 0;
        store.ForEachRecord([&](const CreditRecord& r) {
            ++count;
            withSui += HasSui(r.sui) ? 1 : 0;
            withTip += r.tip != 0u ? 1 : 0;
        });
        EXPECT_EQ(app.stats.clientCount, count);
        EXPECT_EQ(app.stats.clientsWithSui, withSui);
        EXPECT_EQ(app.stats.clientsWithTip, withTip);
    }
}

// Recount may raise hasData when there are records but must not lower it when there are none. Both
// starting values are tried, and the stale count of 7 must still become 0.
TEST(CreditStatsTest, RecountOfAnEmptyStoreLeavesHasDataAlone) {
    for (bool initial : {false, true}) {
        CAppState app;
        CCreditStore store(app);
        app.hasData = initial;
        app.stats.clientCount = 7;
        store.Recount();
        EXPECT_EQ(app.hasData, initial);
        EXPECT_EQ(app.stats.clientCount, 0u);
    }
}

} // namespace
