// Running out of memory at every allocation of an import and of a native load, those inside
// AddOrMerge included: the store holds exactly what it held before the record that failed, the
// source files stay as they were, and the same operation works once memory is back.

#include "CaseName.h"
#include "AllocationFaults.h"
#include "HardeningFixture.h"

#include <iostream>

namespace {

constexpr std::uint32_t kShownBefore = 77; // what an earlier import left on display

struct LoadCase {
    const char* name;
    bool native;             // LoadNative; otherwise ImportMet
    bool oldLayout;          // import layout, with a trusted.met beside it
    std::uint32_t held;      // own records in the store beforehand (0: a store just cleared)
    std::uint32_t heldFirst; // their first index
    std::uint32_t inFile;    // records in the file
};

class AllocationFaultTest : public ::testing::TestWithParam<LoadCase> {
  protected:
    static std::vector<CreditRecord> FileRecords(std::uint32_t count) {
        return SomeRecords(count, 1000);
    }
    static void WriteSources(const TempDir& d, std::uint32_t count) {
        const auto records = FileRecords(count);
        const LoadCase& c = GetParam();
        if (c.native) {
            WriteBytes(d / "credits.rbk", NativeBytes(records));
        } else {
            WriteBytes(d / "clients.met",
                       c.oldLayout ? OldMetBytes(records) : NewMetBytes(records));
            if (c.oldLayout)
                WriteBytes(d / "trusted.met", TrustedBytes(records));
        }
    }
    static void Prepare(CCreditStore& s) {
        const LoadCase& c = GetParam();
        s.Clear();
        auto records = SomeRecords(c.held, c.heldFirst);
        if (c.held > 0) {
            // Two of the file's records, so that the import merges as well as adds.
            const auto fromFile = SomeRecords(2, 1001);
            records.insert(records.end(), fromFile.begin(), fromFile.end());
        }
        for (const auto& r : records) {
            bool changed;
            s.AddOrMerge(r, changed);
        }
        s.Recount();
        s.App().stats.importTotal = kShownBefore;
        s.App().stats.importRead = kShownBefore;
    }
    static bool Run(CCreditFiles& f, const TempDir& d) {
        return (GetParam().native ? f.LoadNative(d / "credits.rbk")
                                  : f.ImportMet("clients.met", d.Dir()))
            .Succeeded();
    }
    // The store after the operation has taken the file's first `count` records.
    static std::vector<std::vector<u8>> AfterPrefix(std::uint32_t count) {
        TempDir d;
        ScriptedDocument doc;
        Prepare(doc.store);
        WriteSources(d, count);
        EXPECT_TRUE(Run(doc.files, d));
        return StoreImage::Of(doc.store).records;
    }
};

TEST_P(AllocationFaultTest, FailingAnyAllocationKeepsTheStoreAtARecordBoundary) {
    const LoadCase& c = GetParam();
    TempDir dir;
    WriteSources(dir, c.inFile);
    const auto folderBefore = FolderImage(dir);
    std::vector<std::vector<std::vector<u8>>> prefix;
    for (std::uint32_t j = 0; j <= c.inFile; ++j)
        prefix.push_back(AfterPrefix(j));

    ScriptedDocument doc;
    int tried = 0, intact = 0, insideAddOrMerge = 0, hintsRefused = 0;
    for (std::size_t n = 1;; ++n) {
        Prepare(doc.store);
        const StoreImage before = StoreImage::Of(doc.store);
        doc.prompts.boxes.clear();
        doc.prompts.boxes.reserve(8);
        bool failed = false;
        {
            ScopedAllocationFault fault(n);
            try {
                Run(doc.files, dir);
            } catch (const std::bad_alloc&) {
                failed = true;
            }
        }
        if (!AllocationFaults::Fired()) {
            ASSERT_FALSE(failed);
            EXPECT_EQ(StoreImage::Of(doc.store).records, prefix.back());
            break;
        }
        const std::string trace = "allocation " + std::to_string(n);
        SCOPED_TRACE(trace);
        if (!failed) {
            // The room made in the store before the records come is only a hint:
            // without it the operation takes every record all the same.
            EXPECT_EQ(StoreImage::Of(doc.store).records, prefix.back());
            ++hintsRefused;
            continue;
        }
        ++tried;
        const bool filesIntact = FolderImage(dir) == folderBefore;
        EXPECT_TRUE(filesIntact);
        intact += filesIntact ? 1 : 0;

        const auto held = StoreImage::Of(doc.store).records;
        if (c.native) {
            // Either it failed before it emptied the store, or the store holds the file's
            // first records, one per record, and no recount ran.
            if (doc.app.stats.importTotal == kShownBefore) {
                EXPECT_EQ(StoreImage::Of(doc.store), before);
            } else {
                ASSERT_LE(doc.store.GetCount(), c.inFile);
                EXPECT_EQ(held, prefix[doc.store.GetCount()]);
                EXPECT_FALSE(doc.app.hasData);
                insideAddOrMerge += doc.store.GetCount() < c.inFile ? 1 : 0;
            }
        } else {
            const bool started = doc.app.stats.importTotal != kShownBefore;
            const std::uint32_t done = started ? doc.app.stats.importRead : 0;
            ASSERT_LE(done, c.inFile);
            EXPECT_EQ(held, prefix[done]) << "the store as it was before record " << done + 1;
            if (!started) {
                EXPECT_EQ(StoreImage::Of(doc.store), before);
            }
            EXPECT_EQ(doc.app.stats.clientCount, before.stats.clientCount) << "no recount ran";
            insideAddOrMerge += started && doc.app.stats.importTotal == c.inFile && done < c.inFile;
        }

        // Memory is back: the same operation, on what the failure left, gives the clean result.
        doc.prompts.boxes.clear();
        if (c.native)
            Prepare(doc.store);
        EXPECT_TRUE(Run(doc.files, dir));
        EXPECT_EQ(StoreImage::Of(doc.store).records, prefix.back());
    }
    std::cout << "[ faults   ] " << c.name << ": " << tried << " allocation failures ("
              << insideAddOrMerge << " inside AddOrMerge), " << intact
              << " left every file intact\n";
    // The store allocates its bucket array, its node blocks and its index as it grows.
    EXPECT_GE(insideAddOrMerge, c.held == 0 ? 4 : 2);
    EXPECT_LE(hintsRefused, 3) << "only the room made ahead (the nodes' buckets, the index's tags "
                                  "and its slots) may fail quietly";
}

INSTANTIATE_TEST_SUITE_P(
    Readers, AllocationFaultTest,
    ::testing::Values(LoadCase{"LoadNative", true, false, 7, 300, 25},
                      LoadCase{"ImportNewIntoClearedStore", false, false, 0, 0, 25},
                      LoadCase{"ImportOldIntoLargeStore", false, true, 1020, 3000, 12},
                      LoadCase{"ImportNewIntoLargeStore", false, false, 1020, 3000, 12}),
    CaseName{});

} // namespace
