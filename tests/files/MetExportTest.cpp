/*
 * Exports a store to files in a scratch folder and compares them byte by byte with what they must
 * hold. The cases in kExports run the same checks over the new layout, the old layout and the bare
 * list of TIPs, with Expected building the right bytes from the store's own walk. The other tests
 * compare with bytes written by hand, import an exported pair into a second store, and make each
 * write fail in turn to see what is left on disk.
 */
#include "CaseName.h"
#include "FilesFixture.h"
#include "Messages.h"

#include <functional>

namespace {

class MetExportTest : public FilesTest {
  protected:
    // The counters are wide enough to need both of their 32-bit halves: 0x1122334455 splits into
    // high 0x11 and low 0x22334455, and 1 << 40 has a low half of zero. The write counts in the
    // failed-write test rest on there being exactly three records.
    void FillStore() {
        Add(MakeRecord({.hash = HashFor(1),
                        .uploaded = 0x1122334455ull,
                        .downloaded = 7,
                        .lastSeen = 0xA0B0C0D0,
                        .reserved = 0x0102,
                        .tip = 0xDEADBEEF,
                        .suiSize = 80,
                        .suiFill = 0x5C}));
        Add(MakeRecord({.hash = HashFor(2), .downloaded = 1ull << 40}));
        Add(MakeRecord({.hash = HashFor(3), .uploaded = 1, .tip = 3}));
    }
};

using ExportFn = FileOutcome (CCreditFiles::*)(const std::string&);

struct ExportCase {
    const char* name;
    ExportFn run;
    // A header of 5 is the version byte and a four-byte count. A record of 119 is the 38 common
    // bytes, one byte of SUI size and 80 bytes of SUI; a trusted.met has no header and 4 bytes a
    // record.
    std::size_t headerSize, recordSize;
    PromptOwner openFailureOwner;
};

const ExportCase kExports[] = {
    {"NewMet", &CCreditFiles::ExportNewMet, 5, 119, PromptOwner::MainWindow},
    {"OldMet", &CCreditFiles::ExportOldMet, 5, 38, PromptOwner::MainWindow},
    {"Trusted", &CCreditFiles::ExportTrusted, 0, 4, PromptOwner::None},
};

// What each export must write, built field by field from the store's walk.
std::vector<u8> Expected(const ExportCase& c, const CCreditStore& store) {
    std::vector<u8> out;
    if (c.headerSize == 5) {
        out.push_back(c.recordSize == 119 ? 0x12 : 0x11);
        const LeU32 n = store.GetCount();
        Append(out, &n, 4);
    }
    store.ForEachRecord([&](const CreditRecord& r) {
        if (c.recordSize == 4) {
            Append(out, &r.tip, 4);
            return;
        }
        // The hash (16), five four-byte fields and the two reserved bytes make 38. Copying them in
        // one piece relies on CreditRecord starting with these fields in the order of the file.
        Append(out, &r, 38); // the common prefix
        if (c.recordSize == 119) {
            out.push_back(r.suiSize);
            Append(out, r.sui.data(), 80);
        }
    });
    return out;
}

class ExportEachTest : public MetExportTest, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(ExportEachTest, WritesEveryRecordInStoreOrder) {
    const ExportCase& c = GetParam();
    const std::string path = dir / "out.met";
    (files.*c.run)(path);
    EXPECT_EQ(ReadBytes(path).size(), c.headerSize) << "empty store: just the header";

    FillStore();
    Add(MakeRecord({.lastSeen = 9}));              // exports apply no emptiness test
    // Longer than the largest export here, 5 + 4 * 119 = 481 bytes, so a file written over but not
    // shortened would show a tail of 0xFF.
    WriteBytes(path, std::vector<u8>(3000, 0xFF)); // replaced without a question
    (files.*c.run)(path);
    const auto bytes = ReadBytes(path);
    EXPECT_EQ(bytes.size(), c.headerSize + c.recordSize * 4);
    EXPECT_EQ(bytes, Expected(c, store));
    EXPECT_TRUE(prompts.boxes.empty());
    // No temporary file may stay beside the target.
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"out.met"}));
}

TEST_P(ExportEachTest, OpenFailureNamesThePathAndWritesNothing) {
    const ExportCase& c = GetParam();
    const std::string path = dir / "missing/out.met";
    // The folder "missing" doesn't exist, so the file can't be opened for writing.
    const FileOutcome missing = (files.*c.run)(path);
    EXPECT_EQ(missing.result, FileResult::CannotOpen);
    EXPECT_FALSE(missing.cause.empty());
    EXPECT_EQ(OnlyBox().text, Messages::FailedToOpenForWriting(path, missing.cause));
    EXPECT_EQ(OnlyBox().caption, "File Error");
    EXPECT_EQ(OnlyBox().owner, c.openFailureOwner);

    // OnlyBox expects exactly one box, so the first failure's box has to go before the second
    // part.
    prompts.boxes.clear();
    const std::string held = dir / "held.met";
    WriteBytes(held, {1, 2, 3});
    {
        // The target exists but another process holds it. The export must be refused before it
        // changes a byte of it.
        OtherProcessLock holder(held);
        ASSERT_TRUE(holder.Locked());
        const FileOutcome refused = (files.*c.run)(held);
        EXPECT_EQ(refused.result, FileResult::CannotOpen);
        EXPECT_EQ(OnlyBox().text, Messages::FailedToOpenForWriting(held, refused.cause));
    } // on Windows no one may read it while it is held
    EXPECT_EQ(ReadBytes(held), (std::vector<u8>{1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(Each, ExportEachTest, ::testing::ValuesIn(kExports),
                         CaseName{});

TEST_F(MetExportTest, ASuiSizeAbove80GoesWithoutItsSuiAndTheNativeFileKeepsIt) {
    // The SUI array has room for 80 bytes, so 81 is the first size past it and 255 the largest a
    // byte can hold.
    for (const u8 size : {u8{81}, u8{255}}) {
        SCOPED_TRACE(unsigned{size});
        store.Clear();
        const CreditRecord record = MakeRecord(
            {.hash = HashOf({size}), .uploaded = 9, .lastSeen = 77, .suiSize = size, .suiFill = 3});
        Add(record);
        files.ExportNewMet(dir / "new.met");
        // The exported record gets size 0 and a zeroed SUI block, not a size cut down to 80; its
        // other fields stay as they were.
        CreditRecord expected = record;
        expected.suiSize = 0;
        expected.sui = {};
        NewMetRecord written;
        ToNewMet(&written, &expected);
        std::vector<u8> bytes = {0x12, 1, 0, 0, 0};
        const auto body = BytesOf(written);
        bytes.insert(bytes.end(), body.begin(), body.end());
        EXPECT_EQ(ReadBytes(dir / "new.met"), bytes);

        // The collection and its own file keep the bytes as read.
        ASSERT_TRUE(files.SaveNative(dir / "kept.rbk"));
        // Emptied first, so the records compared below can only come from the file just saved.
        store.Clear();
        ASSERT_TRUE(files.LoadNative(dir / "kept.rbk"));
        store.ForEachRecord([&](const CreditRecord& loaded) {
            EXPECT_EQ(BytesOf(loaded), BytesOf(record));
        });
    }
}

TEST_F(MetExportTest, NewLayoutBytesOfOneRecord) {
    // Every byte of a number differs from its neighbours, so a wrong byte order or a swapped half
    // shows. The low half of uploaded, 0x05060708, goes out as 08 07 06 05, and its high half
    // follows only after lastSeen.
    Add(MakeRecord({.hash = HashOf({0xAA}),
                    .uploaded = 0x0102030405060708ull,
                    .downloaded = 0x1112131415161718ull,
                    .lastSeen = 0x21222324,
                    .reserved = 0x3132,
                    .tip = 0x41424344,
                    .suiSize = 0x50,
                    .suiFill = 0x61}));
    const std::string path = dir / "one.met";
    files.ExportNewMet(path);
    // The version byte, the count 1 in four bytes, then the 16 bytes of the hash, of which only
    // the first is set.
    std::vector<u8> expected = {
        0x12, 1,    0,    0,    0, 0xAA, 0, 0, 0,    0,    0,    0,    0,
        0,    0,    0,    0,    0, 0,    0, 0, 0x08, 0x07, 0x06, 0x05, // uploadedLow
        0x18, 0x17, 0x16, 0x15,                                        // downloadedLow
        0x24, 0x23, 0x22, 0x21,                                        // lastSeen
        0x04, 0x03, 0x02, 0x01,                                        // uploadedHigh
        0x14, 0x13, 0x12, 0x11,                                        // downloadedHigh
        0x32, 0x31,                                                    // reserved
        0x50};                                                         // suiSize, no TIP
    // The 80 SUI bytes complete the file: 44 + 80 = 124, a header of 5 and one record of 119.
    expected.resize(expected.size() + 80, 0x61);
    EXPECT_EQ(ReadBytes(path), expected);

    files.ExportTrusted(dir / "trusted.met");
    EXPECT_EQ(ReadBytes(dir / "trusted.met"), (std::vector<u8>{0x44, 0x43, 0x42, 0x41}));
}

// The TIPs go out in blocks: a store that fills its last block exactly, or spills one record
// into the next, still gives every record's TIP once, in store order.
TEST_F(MetExportTest, ATrustedMetOfManyRecordsHoldsEveryTipOnce) {
    // Kept across the rounds: the store only grows, and each round adds just the records still
    // lacking.
    std::uint32_t added = 0;
    // 16384 TIPs are 65536 bytes and fill a block exactly, 16385 spill one TIP into a second, and
    // 32769 fill two and spill one into a third.
    for (const std::uint32_t count : {16384u, 16385u, 32769u}) {
        SCOPED_TRACE(count);
        // TIPs run from 1 upwards without repeating, so a lost, doubled or misplaced one changes
        // the bytes.
        for (; added < count; ++added)
            Add(MakeRecord({.hash = HashFor(added + 100), .uploaded = 1, .tip = added + 1}));
        files.ExportTrusted(dir / "trusted.met");
        EXPECT_EQ(ReadBytes(dir / "trusted.met"), Expected(kExports[2], store)); // Trusted
    }
}

TEST_F(MetExportTest, OldLayoutAndTrustedImportBackIntoTheSameRecords) {
    FillStore();
    // The TIPs go 1, 2, 0, 1 and so on, so neighbours differ and a list shifted by one record
    // would be noticed. Every third record has no TIP.
    for (std::uint32_t i = 10; i < 40; ++i)
        Add(MakeRecord({.hash = HashFor(i), .uploaded = i, .lastSeen = i, .tip = i % 3}));
    // Both files must come from the same unchanged store, since the n-th TIP belongs to the n-th
    // record.
    files.ExportOldMet(dir / "clients.met");
    files.ExportTrusted(dir / "trusted.met");

    ScriptedDocument other;
    ASSERT_TRUE(other.files.ImportMet("clients.met", dir.Dir()));
    ASSERT_EQ(other.prompts.boxes.size(), 2u) << "both questions, no warning";

    // The old layout carries no SUI block; everything else comes back, TIPs paired right.
    std::vector<std::vector<u8>> expected;
    store.ForEachRecord([&](const CreditRecord& r) {
        CreditRecord copy = r;
        copy.suiSize = 0;
        copy.sui.fill(0);
        expected.push_back(BytesOf(copy));
    });
    std::vector<std::vector<u8>> got;
    other.store.ForEachRecord([&](const CreditRecord& r) { got.push_back(BytesOf(r)); });
    // Order counts too: the import adds records in the order of the file, which is the order of
    // the first store's walk.
    EXPECT_EQ(got, expected);
}

// Every k: the k-th write fails as on a full disk. The old file must survive untouched.
TEST_F(MetExportTest, AFailedWriteAtAnyPointKeepsThePreviousFile) {
    FillStore();
    struct Writer {
        const char* name;
        FileOutcome (CCreditFiles::*run)(const std::string&);
        // Must match the writes a call really makes. Too high, and the last round's fault never
        // strikes, so the call ends in Done and the test fails; too low, and the later writes go
        // untested. SaveNative writes its header at once, while the two met exports write version
        // and count apart.
        std::size_t writes; // header writes + records
    };
    const Writer writers[] = {
        {"SaveNative", nullptr, 1 + 3},
        {"ExportNewMet", &CCreditFiles::ExportNewMet, 2 + 3},
        {"ExportOldMet", &CCreditFiles::ExportOldMet, 2 + 3},
        {"ExportTrusted", &CCreditFiles::ExportTrusted, 1}, // its records in one block
    };
    // A null member pointer stands for SaveNative.
    const auto run = [&](const Writer& w, const std::string& path) {
        return w.run == nullptr ? files.SaveNative(path) : (files.*w.run)(path);
    };
    const std::vector<u8> previous = {'o', 'l', 'd', ' ', 'c', 'r', 'e', 'd', 'i', 't', 's'};
    for (const auto& w : writers) {
        for (bool targetExists : {true, false}) {
            for (std::size_t k = 1; k <= w.writes; ++k) {
                SCOPED_TRACE(std::string(w.name) + " write " + std::to_string(k) +
                             (targetExists ? " over a file" : " to a new file"));
                const std::string path = dir / "target";
                // Each round starts without a target; removing a file that isn't there is no
                // error.
                std::filesystem::remove(path);
                if (targetExists)
                    WriteBytes(path, previous);
                prompts.boxes.clear();
                // Armed just before the call and disarmed just after it, so the fault covers this
                // one call and not the reading back.
                FileFaults::Armed().failWriteCall = k;
                const FileOutcome outcome = run(w, path);
                FileFaults::DisarmAll();
                EXPECT_EQ(outcome.result, FileResult::WriteFailed);
                EXPECT_EQ(outcome.path, path);
                EXPECT_FALSE(outcome.cause.empty());
                EXPECT_EQ(OnlyBox().text, "Error while writing to file");
                EXPECT_EQ(OnlyBox().owner, PromptOwner::MainWindow);
                if (targetExists) {
                    EXPECT_EQ(ReadBytes(path), previous);
                    // The half-written output must be gone as well, not only the old file kept.
                    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"target"}));
                } else {
                    EXPECT_TRUE(dir.Entries().empty());
                }
            }
            // And with no fault the same call succeeds.
            prompts.boxes.clear();
            // Shows that the failures came from the fault alone and left nothing behind that
            // blocks a later save.
            EXPECT_EQ(run(w, dir / "target").result, FileResult::Done);
            EXPECT_TRUE(prompts.boxes.empty());
        }
    }
}

} // namespace
