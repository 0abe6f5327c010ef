/*
 * Exercises the credit store: its hash and walk order, the merge rule, removal, clearing and
 * behaviour when memory runs out. Records go in through AddOrMerge, which inserts a new hash or
 * merges into the record already held. Most checks then compare two walks: ForEachRecord, which
 * keeps a sorted order between calls, and the bucket chains followed through GetStartPosition and
 * GetNext. The two must agree after any insertion, removal or Clear. Allocation faults are armed
 * only around the calls meant to meet them.
 */
#include "CaseName.h"
#include "CreditStore.h"

#include "AllocationFaults.h"
#include "TestRecords.h"

#include <gtest/gtest.h>
#include <new>
#include <vector>

namespace {

std::vector<UserHash> WalkHashes(const CCreditStore& store) {
    std::vector<UserHash> out;
    store.ForEachRecord([&](const CreditRecord& r) { out.push_back(r.userHash); });
    return out;
}

// The same by the chains of the buckets, the walk taken when there is no memory for the list.
std::vector<UserHash> ChainHashes(const CCreditStore& store) {
    std::vector<UserHash> out;
    // The loop has no step of its own because GetNext moves pos on to the next record, and to null
    // after the last.
    for (auto pos = store.GetStartPosition(); pos != nullptr;)
        out.push_back(store.GetNext(pos).userHash);
    return out;
}

UserHash Filled(u8 value) {
    UserHash h;
    h.fill(value);
    return h;
}

// Pins the hash and bucket numbers, because the walk order depends on them. A zero key hashes to
// 1257, and {2} and {0, 1} both add 2 to that, which makes them a handy colliding pair for the
// tests below. Only the 0xFF key has a hash too large to be its own bucket: 321537 is reduced to
// 21534.
TEST(CreditHashTest, KnownKeys) {
    UserHash ascending;
    for (int i = 0; i < 16; ++i)
        ascending[i] = static_cast<u8>(i);
    struct Case {
        UserHash key;
        std::uint32_t hash, bucket;
    } cases[] = {
        {Filled(0), 1257, 1257},   {Filled(0xFF), 321537, 21534}, {ascending, 15777, 15777},
        {HashOf({2}), 1259, 1259}, {HashOf({0, 1}), 1259, 1259},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CCreditMap::HashKey(c.key), c.hash);
        EXPECT_EQ(CCreditMap::BucketOf(CCreditMap::HashKey(c.key)), c.bucket);
    }
}

class CreditStoreTest : public ::testing::Test {
  protected:
    // Returns true for a new record and false for a merge. Callers that don't care whether a merge
    // altered anything can leave changedOut out.
    bool Add(const CreditRecord& r, bool* changedOut = nullptr) {
        bool changed = true;
        bool added = store.AddOrMerge(r, changed);
        if (changedOut)
            *changedOut = changed;
        return added;
    }
    // Must be declared before store, which is constructed from it and has to be destroyed first.
    CAppState app;
    CCreditStore store{app};
};

TEST_F(CreditStoreTest, HeaderIsPreparedAtConstruction) {
    const auto bytes = BytesOf(store.header);
    // The text takes 10 bytes and is padded with zeros to 16; a single 1 follows at offset 16, and
    // zeros fill the rest up to 24 bytes.
    const std::vector<u8> expected = {'T', 'a', 'l', 'l', 'n', 'o', 'x', 'R', 'B', 'K', 0, 0,
                                      0,   0,   0,   0,   1,   0,   0,   0,   0,   0,   0, 0};
    EXPECT_EQ(bytes, expected);
}

TEST_F(CreditStoreTest, WalkIsAscendingBucketThenNewestFirst) {
    const UserHash a = HashOf({2});     // h 1259
    const UserHash b = HashOf({0, 1});  // h 1259, same bucket, inserted later
    const UserHash zero{};              // bucket 1257, an ordinary key
    const UserHash high = Filled(0xFF); // bucket 21534
    const UserHash asc = [] {
        UserHash h;
        for (int i = 0; i < 16; ++i)
            h[i] = static_cast<u8>(i);
        return h;
    }(); // bucket 15777
    // Insertion order differs from the expected walk on purpose. The buckets give 1257, 1259,
    // 15777, 21534, and within 1259 the later b comes before a.
    for (const auto& h : {high, a, asc, b, zero})
        EXPECT_TRUE(Add(MakeRecord({.hash = h, .uploaded = 1})));
    EXPECT_EQ(store.GetCount(), 5u);
    EXPECT_EQ(WalkHashes(store), (std::vector<UserHash>{zero, b, a, asc, high}));
}

TEST_F(CreditStoreTest, MergingNeverMovesARecord) {
    for (std::uint32_t i = 0; i < 50; ++i)
        Add(MakeRecord({.hash = HashFor(i), .uploaded = 1, .lastSeen = 1}));
    const auto before = WalkHashes(store);
    // The later lastSeen makes each merge replace totals, so the records do change while their
    // places must not.
    for (std::uint32_t i = 0; i < 50; ++i)
        EXPECT_FALSE(Add(MakeRecord({.hash = HashFor(i), .uploaded = 9, .lastSeen = 5})));
    EXPECT_EQ(WalkHashes(store), before);
    EXPECT_EQ(store.GetCount(), 50u);
}

TEST_F(CreditStoreTest, EmptyStoreWalksNothing) {
    EXPECT_EQ(store.GetStartPosition(), nullptr);
    EXPECT_TRUE(WalkHashes(store).empty());
}

TEST_F(CreditStoreTest, ClearFreesEverythingAndTheStoreWorksAgain) {
    app.hasData = true;
    // Clear has to lower hasData even when there is nothing to free.
    store.Clear(); // on an empty store
    EXPECT_FALSE(app.hasData);

    // Enough records that nearly every page of buckets is in use.
    for (std::uint32_t i = 0; i < 5000; ++i)
        Add(MakeRecord({.hash = HashFor(i), .uploaded = i + 1}));
    app.hasData = true;
    store.Clear();
    EXPECT_FALSE(app.hasData);
    EXPECT_EQ(store.GetCount(), 0u);
    EXPECT_TRUE(WalkHashes(store).empty());

    // Filled again, it walks the new records alone, as a new store holding them does: nothing
    // of the old chains is left in any bucket.
    CCreditStore fresh(app);
    // Every seventh index gives 715 records, far fewer than before, so many buckets used earlier
    // should now be empty. A stale chain in one of them would show up as extra hashes.
    for (std::uint32_t i = 0; i < 5000; i += 7) {
        EXPECT_TRUE(Add(MakeRecord({.hash = HashFor(i), .uploaded = 1})));
        bool changed = false;
        fresh.AddOrMerge(MakeRecord({.hash = HashFor(i), .uploaded = 1}), changed);
    }
    // Index 7 was put back by the loop above, so this is a merge and leaves the count equal to
    // that of the other store.
    EXPECT_FALSE(Add(MakeRecord({.hash = HashFor(7), .uploaded = 1})));
    EXPECT_EQ(store.GetCount(), fresh.GetCount());
    EXPECT_EQ(WalkHashes(store), WalkHashes(fresh));
    // Follows the chains directly as well, since a sorted order could be right while a bucket
    // still led to old nodes.
    EXPECT_EQ(ChainHashes(store), WalkHashes(fresh));
}

TEST_F(CreditStoreTest, ManyKeysSharingBucketsAreAllFound) {
    // Keys that differ only in how the weights add up collide on purpose.
    std::vector<UserHash> keys;
    for (int a = 0; a < 40; ++a)
        for (int b = 0; b < 40; ++b)
            keys.push_back(HashOf({a * 2, b}));
    for (const auto& k : keys)
        EXPECT_TRUE(Add(MakeRecord({.hash = k, .uploaded = 1})));
    // The second pass must find all 1600 keys. A lookup that stopped at an equal hash without
    // comparing the key would already have merged different users in the first pass, {2, 0} with
    // {0, 1} for example.
    for (const auto& k : keys)
        EXPECT_FALSE(Add(MakeRecord({.hash = k, .uploaded = 1})));
    EXPECT_EQ(store.GetCount(), keys.size());
    EXPECT_EQ(WalkHashes(store).size(), keys.size());
}

TEST_F(CreditStoreTest, LargeStoresWalkAsTheChainsDoAndFindEveryKey) {
    // Past the small node blocks into the large ones, and past the record count from which the
    // order is sorted by counting; the index made large enough beforehand for part of them.
    const std::uint32_t n = CCreditMap::kSmallNodes + CCreditMap::kLargeBlockNodes + 100;
    // Only a third of the final size is reserved, so the additions start within the prepared index
    // and then run past it.
    store.Reserve(n / 3);
    for (std::uint32_t i = 0; i < n; ++i)
        ASSERT_TRUE(Add(MakeRecord({.hash = HashFor(i), .uploaded = i + 1})));
    EXPECT_EQ(store.GetCount(), n);
    EXPECT_EQ(WalkHashes(store), ChainHashes(store));
    // Looks up a sample spread over the whole range. The TIP makes each merge report a change,
    // although uploaded and lastSeen alone would not replace anything.
    for (std::uint32_t i = 0; i < n; i += 7) {
        bool changed = false;
        ASSERT_FALSE(
            store.AddOrMerge(MakeRecord({.hash = HashFor(i), .uploaded = 1, .tip = 9}), changed));
        EXPECT_TRUE(changed);
    }
    EXPECT_EQ(store.GetCount(), n);
}

TEST_F(CreditStoreTest, TheStoreOrderIsSortedOnceAndAnInsertionMakesItStale) {
    for (std::uint32_t i = 0; i < 100; ++i)
        Add(MakeRecord({.hash = HashFor(i), .uploaded = 1, .lastSeen = 1}));
    const auto first = WalkHashes(store);
    // An unchanged store, and one whose records were only merged, walk without sorting again.
    Add(MakeRecord({.hash = HashFor(5), .uploaded = 2, .lastSeen = 2, .tip = 4}));
    std::vector<UserHash> second;
    // Room is reserved before recording starts, so push_back cannot allocate and anything recorded
    // comes from the walk itself.
    second.reserve(first.size());
    AllocationFaults::StartRecording();
    store.ForEachRecord([&](const CreditRecord& r) { second.push_back(r.userHash); });
    EXPECT_TRUE(AllocationFaults::StopRecording().empty()) << "the order kept is walked";
    EXPECT_EQ(second, first);

    // A new record lands in its bucket's place, so the order is made again.
    const UserHash sharing = HashOf({0, 1}); // the same chain as {2}
    Add(MakeRecord({.hash = HashOf({2}), .uploaded = 1}));
    EXPECT_EQ(WalkHashes(store), ChainHashes(store));
    Add(MakeRecord({.hash = sharing, .uploaded = 1}));
    const auto third = WalkHashes(store);
    EXPECT_EQ(third.size(), 102u);
    EXPECT_EQ(third, ChainHashes(store));
    store.Clear();
    EXPECT_TRUE(WalkHashes(store).empty());
}

TEST_F(CreditStoreTest, MakingRoomAheadIsOnlyAHint) {
    {
        // Makes an allocation inside Reserve fail. Fired confirms that the failure really
        // happened, and reaching that line shows Reserve kept the exception to itself. The fault
        // ends with this block, so the additions below run with normal memory.
        ScopedAllocationFault fault(1);
        store.Reserve(1000);
        EXPECT_TRUE(AllocationFaults::Fired());
    }
    store.Reserve(std::uint64_t{1} << 62); // far more than memory holds
    for (std::uint32_t i = 0; i < 300; ++i)
        ASSERT_TRUE(Add(MakeRecord({.hash = HashFor(i), .uploaded = 1})));
    EXPECT_EQ(WalkHashes(store), ChainHashes(store));
}

// ---- the merge rule ----

struct MergeCase {
    const char* name;
    RecordSpec stored, incoming;
    bool changed;
    RecordSpec expected;
    bool lowered = false; // the kept totals are smaller than the other copy's
    TotalsRule rule = TotalsRule::Newer;
};

class MergeRuleTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeRuleTest, MergesFieldByField) {
    const MergeCase& c = GetParam();
    CAppState app;
    CCreditStore store(app);
    store.SetTotalsRule(c.rule);
    // Starts as true so that the first insertion has to write false; a new record is reported by
    // the return value, not as a change.
    bool changed = true;
    ASSERT_TRUE(store.AddOrMerge(MakeRecord(c.stored), changed));
    EXPECT_FALSE(changed);
    EXPECT_FALSE(store.AddOrMerge(MakeRecord(c.incoming), changed));
    EXPECT_EQ(changed, c.changed);
    // The store is new for each case, so the counter can only be 0 or 1 after this single merge.
    EXPECT_EQ(store.LoweredMerges(), c.lowered ? 1u : 0u);
    ASSERT_EQ(store.GetCount(), 1u);
    auto pos = store.GetStartPosition();
    // Compares the whole record, so a field that should have stayed, such as reserved, is checked
    // as strictly as the merged ones.
    EXPECT_EQ(BytesOf(store.GetNext(pos)), BytesOf(MakeRecord(c.expected)));
}

// Stored and incoming records share this hash, so the second AddOrMerge is a merge in each case.
const UserHash K = HashFor(7);

// Under Newer, totals and lastSeen move together and only for a strictly later, unsigned lastSeen:
// 0x80000000 beats 0x7FFFFFFF. SUI and TIP ignore the time: a nonzero one is taken and reported as
// a change even if equal, a zero one erases nothing. A merge counts as lowered when either kept
// total is below the other copy's: 100 and 1 replaced by 200 and 0 loses the 1. Under Larger each
// total is chosen by itself, so 100/50 with 3/60 gives 100/60.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeRuleTest,
    ::testing::Values(
        MergeCase{"SameRecordWithoutSuiOrTip",
                  {.hash = K, .uploaded = 5, .lastSeen = 10},
                  {.hash = K, .uploaded = 5, .lastSeen = 10},
                  false,
                  {.hash = K, .uploaded = 5, .lastSeen = 10}},
        MergeCase{"EqualSuiStillCountsAsChanged",
                  {.hash = K, .uploaded = 5, .suiSize = 3, .suiFill = 4},
                  {.hash = K, .uploaded = 5, .suiSize = 3, .suiFill = 4},
                  true,
                  {.hash = K, .uploaded = 5, .suiSize = 3, .suiFill = 4}},
        MergeCase{"EqualTipStillCountsAsChanged",
                  {.hash = K, .uploaded = 5, .tip = 8},
                  {.hash = K, .uploaded = 5, .tip = 8},
                  true,
                  {.hash = K, .uploaded = 5, .tip = 8}},
        MergeCase{
            "OlderRecordGivesSuiButNotTotals",
            {.hash = K, .uploaded = 100, .downloaded = 50, .lastSeen = 20},
            {.hash = K, .uploaded = 1, .downloaded = 2, .lastSeen = 10, .suiSize = 9, .suiFill = 7},
            true,
            {.hash = K,
             .uploaded = 100,
             .downloaded = 50,
             .lastSeen = 20,
             .suiSize = 9,
             .suiFill = 7}},
        MergeCase{"ZeroSuiWithSizeChangesNothing",
                  {.hash = K, .uploaded = 1, .lastSeen = 5, .suiSize = 2, .suiFill = 3},
                  {.hash = K, .uploaded = 1, .lastSeen = 5, .suiSize = 80},
                  false,
                  {.hash = K, .uploaded = 1, .lastSeen = 5, .suiSize = 2, .suiFill = 3}},
        MergeCase{"ZeroTipNeverErases",
                  {.hash = K, .uploaded = 1, .tip = 77},
                  {.hash = K, .uploaded = 1},
                  false,
                  {.hash = K, .uploaded = 1, .tip = 77}},
        MergeCase{"NewerReplacesTotalsNotAddsAndIsCountedAsLowered",
                  {.hash = K, .uploaded = 100, .downloaded = 1ull << 40, .lastSeen = 5},
                  {.hash = K, .uploaded = 3, .downloaded = 4, .lastSeen = 6},
                  true,
                  {.hash = K, .uploaded = 3, .downloaded = 4, .lastSeen = 6},
                  true},
        MergeCase{"OneSmallerTotalIsLowered",
                  {.hash = K, .uploaded = 100, .downloaded = 1, .lastSeen = 5},
                  {.hash = K, .uploaded = 200, .lastSeen = 6},
                  true,
                  {.hash = K, .uploaded = 200, .lastSeen = 6},
                  true},
        MergeCase{"AnOlderCopyWithMoreCreditIsLoweredToo",
                  {.hash = K, .uploaded = 1, .lastSeen = 9},
                  {.hash = K, .uploaded = 7, .lastSeen = 2},
                  false,
                  {.hash = K, .uploaded = 1, .lastSeen = 9},
                  true},
        MergeCase{"EqualLastSeenKeepsTotals",
                  {.hash = K, .uploaded = 100, .lastSeen = 6},
                  {.hash = K, .uploaded = 3, .lastSeen = 6},
                  false,
                  {.hash = K, .uploaded = 100, .lastSeen = 6}},
        // Restoring a backup on purpose: each total is the larger one, the time the newer one.
        MergeCase{"KeepLargerTakesTheLargerOfEachTotal",
                  {.hash = K, .uploaded = 100, .downloaded = 50, .lastSeen = 5},
                  {.hash = K, .uploaded = 3, .downloaded = 60, .lastSeen = 6},
                  true,
                  {.hash = K, .uploaded = 100, .downloaded = 60, .lastSeen = 6},
                  false,
                  TotalsRule::Larger},
        MergeCase{"KeepLargerTakesMoreCreditFromAnOlderCopy",
                  {.hash = K, .uploaded = 1, .lastSeen = 9},
                  {.hash = K, .uploaded = 1ull << 33, .lastSeen = 2},
                  true,
                  {.hash = K, .uploaded = 1ull << 33, .lastSeen = 9},
                  false,
                  TotalsRule::Larger},
        MergeCase{"KeepLargerLeavesAnOlderSmallerCopyOut",
                  {.hash = K, .uploaded = 9, .lastSeen = 9},
                  {.hash = K, .uploaded = 1, .lastSeen = 2},
                  false,
                  {.hash = K, .uploaded = 9, .lastSeen = 9},
                  false,
                  TotalsRule::Larger},
        MergeCase{"LastSeenIsUnsigned",
                  {.hash = K, .uploaded = 1, .lastSeen = 0x7FFFFFFF},
                  {.hash = K, .uploaded = 2, .lastSeen = 0x80000000},
                  true,
                  {.hash = K, .uploaded = 2, .lastSeen = 0x80000000}},
        MergeCase{"MaxLastSeenIsNewest",
                  {.hash = K, .uploaded = 1, .lastSeen = 0xFFFFFFFE},
                  {.hash = K, .uploaded = 2, .lastSeen = 0xFFFFFFFF},
                  true,
                  {.hash = K, .uploaded = 2, .lastSeen = 0xFFFFFFFF}},
        MergeCase{"ReservedIsNeverMerged",
                  {.hash = K, .uploaded = 1, .lastSeen = 1, .reserved = 5},
                  {.hash = K, .uploaded = 2, .lastSeen = 2, .reserved = 9},
                  true,
                  {.hash = K, .uploaded = 2, .lastSeen = 2, .reserved = 5}},
        MergeCase{"AllThreeTakenTogether",
                  {.hash = K, .uploaded = 1, .lastSeen = 1, .tip = 1, .suiSize = 1, .suiFill = 1},
                  {.hash = K, .uploaded = 2, .lastSeen = 2, .tip = 2, .suiSize = 2, .suiFill = 2},
                  true,
                  {.hash = K, .uploaded = 2, .lastSeen = 2, .tip = 2, .suiSize = 2, .suiFill = 2}}),
    CaseName{});

// With a null incoming record, MergeInto reports no change and leaves each byte of the held record
// as it was.
TEST(CreditHolderTest, AbsentIncomingTakesNothing) {
    CCreditHolder holder(MakeRecord({.hash = K, .uploaded = 1}));
    EXPECT_FALSE(holder.MergeInto(nullptr));
    EXPECT_EQ(BytesOf(holder.Record()), BytesOf(MakeRecord({.hash = K, .uploaded = 1})));
}

// ---- running out of memory ----

TEST_F(CreditStoreTest, AllocationFailureAddsNothingAndKeepsEveryRecord) {
    // Records enough to need a new node block, the index growth and (after Clear) the buckets.
    auto snapshot = [&] {
        // Copies the bytes of each record in walk order, so both a changed record and a changed
        // position make two snapshots differ.
        std::vector<std::vector<u8>> out;
        store.ForEachRecord([&](const CreditRecord& r) { out.push_back(BytesOf(r)); });
        return out;
    };
    int failures = 0;
    for (std::uint32_t i = 0; i < 2100; ++i) {
        const CreditRecord r = MakeRecord({.hash = HashFor(i), .uploaded = i + 1});
        // Copying the whole store for each of 2100 additions would be slow, so only every tenth
        // and number 1024 are compared in full. The copy is made before the fault is armed, as it
        // allocates memory itself.
        const auto before = (i % 10 == 0 || i == 1024) ? snapshot() : decltype(snapshot()){};
        const auto countBefore = store.GetCount();
        bool failed = false;
        {
            // The inner block limits the fault to this one addition; the checks and the second
            // attempt below need working memory.
            ScopedAllocationFault fault(1);
            try {
                bool changed;
                store.AddOrMerge(r, changed);
            } catch (const std::bad_alloc&) {
                // Additions that need no memory succeed under the fault, so a failure is noted
                // here and not demanded each time.
                failed = true;
            }
        }
        if (failed) {
            ++failures;
            EXPECT_EQ(store.GetCount(), countBefore);
            // Empty when no snapshot was taken for this index, and also for index 0, where the
            // count check alone covers the empty store.
            if (!before.empty()) {
                EXPECT_EQ(snapshot(), before);
            }
            bool changed;
            // The retry must insert, not merge: a half-linked record from the failed attempt would
            // be found here and give false.
            EXPECT_TRUE(store.AddOrMerge(r, changed)) << "the record must still be addable";
        }
        // Holds on both paths, whether the first attempt succeeded or the retry did, so the next
        // round starts from a known count.
        ASSERT_EQ(store.GetCount(), i + 1);
    }
    EXPECT_GT(failures, 200) << "every new node block should have been a failure point";

    store.Clear();
    {
        ScopedAllocationFault fault(1);
        bool changed;
        // The first addition after Clear needs memory again, and the exception must reach the
        // caller while the store stays empty.
        EXPECT_THROW(store.AddOrMerge(MakeRecord({.hash = HashFor(1), .uploaded = 1}), changed),
                     std::bad_alloc);
    }
    EXPECT_EQ(store.GetCount(), 0u);
    EXPECT_TRUE(WalkHashes(store).empty());
}

} // namespace

namespace {

struct RemovalCase {
    const char* name;
    std::uint32_t records;
    // If empty, the record count decides: above 100 every even index is removed, otherwise none.
    std::vector<std::uint32_t> removed; // indices of HashFor
};

const RemovalCase kRemovalCases[] = {
    {"OneOfAFew", 5, {2}},
    {"TheFirstAndTheLast", 5, {0, 4}},
    {"EveryOtherPastTheSmallBlocks", CCreditMap::kSmallNodes + 50, {}},
    {"NoneOfThem", 10, {}},
};

class StoreRemovalTest : public ::testing::TestWithParam<RemovalCase> {
  protected:
    CAppState app;
    CCreditStore store{app};
};

// Compares Remove with a plain filter over the walk made before it. In the case of 5 records that
// loses indices 0 and 4, the records 1, 2 and 3 remain: two have a SUI (1 and 3) and two a TIP (1
// and 2).
TEST_P(StoreRemovalTest, TheOthersKeepTheirWalkOrderAndTheCountersFollow) {
    const RemovalCase& c = GetParam();
    std::vector<bool> doomed(c.records, false);
    for (std::uint32_t i : c.removed)
        doomed[i] = true;
    if (c.removed.empty() && c.records > 100) {
        for (std::uint32_t i = 0; i < c.records; i += 2)
            doomed[i] = true;
    }
    bool changed = false;
    // Each record carries its index: uploaded is i + 1, so the index can be read back as the total
    // minus 1, and index 0 still has a nonzero total. SUI and TIP follow from i % 2 and i % 3,
    // which gives a mix of records with both, one or neither.
    for (std::uint32_t i = 0; i < c.records; ++i)
        store.AddOrMerge(MakeRecord({.hash = HashFor(i), .uploaded = i + 1, .tip = i % 3,
                                     .suiFill = static_cast<u8>(i % 2)}),
                         changed);
    // Brings the counters and hasData up to date first. There is no second Recount after Remove,
    // so Remove has to keep them correct itself.
    store.Recount();
    const auto before = WalkHashes(store);
    std::vector<UserHash> expected;
    std::uint32_t removed = 0, withSui = 0, withTip = 0;
    for (const UserHash& hash : before) {
        // The hash comes from a walk of the same unchanged store, so Find cannot return null here.
        const std::uint32_t i = static_cast<std::uint32_t>(UploadedTotal(*store.Find(hash)) - 1);
        if (doomed[i]) {
            ++removed;
            continue;
        }
        expected.push_back(hash);
        withSui += i % 2;
        withTip += i % 3 != 0;
    }

    const std::size_t gone = store.Remove([&doomed](const CreditRecord& r) {
        return doomed[static_cast<std::size_t>(UploadedTotal(r) - 1)];
    });
    EXPECT_EQ(gone, removed);
    EXPECT_EQ(WalkHashes(store), expected);
    // The kept order and the bucket chains are updated separately in principle, so agreement with
    // the expected list is checked for both.
    EXPECT_EQ(WalkHashes(store), ChainHashes(store));
    EXPECT_EQ(store.GetCount(), expected.size());
    EXPECT_EQ(app.stats.clientCount, expected.size());
    EXPECT_EQ(app.stats.clientsWithSui, withSui);
    EXPECT_EQ(app.stats.clientsWithTip, withTip);
    EXPECT_TRUE(app.hasData);
    // Checks both directions: a removed hash must no longer be found, and a kept one must still be
    // reachable even if its neighbour in the chain is gone.
    for (std::uint32_t i = 0; i < c.records; ++i)
        EXPECT_EQ(store.Find(HashFor(i)) == nullptr, doomed[i]) << i;

    // The store still takes new records, in the places they would have had.
    ASSERT_TRUE(store.AddOrMerge(MakeRecord({.hash = HashOf({2}), .uploaded = 1}), changed));
    EXPECT_EQ(WalkHashes(store), ChainHashes(store));
}

INSTANTIATE_TEST_SUITE_P(Removals, StoreRemovalTest, ::testing::ValuesIn(kRemovalCases),
                         CaseName());

// Removing everything must end in the same state as Clear, with hasData false and zero counters,
// though Recount on an empty store would leave hasData alone.
TEST(StoreRemoval, RemovingTheLastRecordLeavesNoDataAsClearDoes) {
    CAppState app;
    CCreditStore store{app};
    bool changed = false;
    store.AddOrMerge(MakeRecord({.hash = HashFor(1), .uploaded = 1, .suiFill = 3}), changed);
    store.Recount();
    ASSERT_TRUE(app.hasData);
    EXPECT_EQ(store.Remove([](const CreditRecord&) { return true; }), 1u);
    EXPECT_FALSE(app.hasData);
    EXPECT_EQ(store.GetCount(), 0u);
    EXPECT_EQ(app.stats.clientCount, 0u);
    EXPECT_EQ(app.stats.clientsWithSui, 0u);
    EXPECT_TRUE(WalkHashes(store).empty());
    // True means a fresh insertion, so no trace of the removed record with the same hash is left
    // to merge into.
    EXPECT_TRUE(store.AddOrMerge(MakeRecord({.hash = HashFor(1), .uploaded = 1}), changed));
}

} // namespace
