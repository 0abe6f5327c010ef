/*
 * Checks files.SaveNative and files.LoadNative against bytes built separately: a 24-byte header
 * followed by records of 123 bytes. A load opens the file, empties the store, checks the header,
 * merges the records and recounts, and the tests break it at each of these steps. The order
 * decides what survives: a file that cannot be opened leaves the store alone, while a bad header
 * is found when the store is already empty. A file that ends early still gets its recount, but a
 * read that fails throws before it.
 */
#include "CaseName.h"
#include "FilesFixture.h"
#include "Messages.h"

#ifndef _WIN32
#include <sys/stat.h> // the rights test; Windows keeps its own through ReplaceFileW
#endif

namespace {

class NativeFileTest : public FilesTest {};

// The bytes in memory (NativeBytes) are the file's, byte for byte.
TEST_F(NativeFileTest, SaveWritesHeaderThenRecordsInStoreOrder) {
    for (std::uint32_t n : {0u, 1u, 7u}) {
        store.Clear();
        // Hash, total, TIP and SUI fill differ from record to record, so a swapped record or a
        // shifted field shows in the byte comparison.
        for (std::uint32_t i = 0; i < n; ++i)
            Add(MakeRecord({.hash = HashFor(i), .uploaded = i + 1, .tip = i, .suiFill = u8(i)}));
        const std::string path = dir / "out.rbk";
        ASSERT_TRUE(files.SaveNative(path));
        std::vector<u8> expected = NativeHeaderBytes("TallnoxRBK", n);
        // The expected bytes follow the store's own order, not the order in which the records were
        // added.
        store.ForEachRecord([&](const CreditRecord& r) {
            auto bytes = NativeRecordBytes(r);
            expected.insert(expected.end(), bytes.begin(), bytes.end());
        });
        EXPECT_EQ(ReadBytes(path), expected);
        // For seven records this is 24 + 861 = 885 bytes.
        EXPECT_EQ(ReadBytes(path).size(), 24 + 123 * n);
        EXPECT_EQ(files.NativeBytes(), expected);
        // Saving also writes the count into the store's own header, not just into the file.
        EXPECT_EQ(std::uint32_t{store.header.recordCount}, n);
    }
    EXPECT_TRUE(prompts.boxes.empty());
}

TEST_F(NativeFileTest, SaveOverALongerFileLeavesExactlyTheNewBytesAndKeepsPermissions) {
    const std::string path = dir / "old.rbk";
    // Far longer than the 147 bytes to be saved, so any leftover of the old content would show in
    // the size.
    WriteBytes(path, std::vector<u8>(5000, 0xAB));
#ifndef _WIN32
    // Set on the old file before saving. A save that puts a new file in its place has to carry
    // these rights over, or the check below fails.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
#endif
    Add(MakeRecord({.hash = HashFor(1), .uploaded = 3}));
    ASSERT_TRUE(files.SaveNative(path));
    EXPECT_EQ(ReadBytes(path).size(), 24u + 123u);
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask removes the file type bits, which st_mode holds together with the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
#endif
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"old.rbk"})) << "no temporary file left";
}

TEST_F(NativeFileTest, SaveSkipsAnEmptyRecordButCountsTheStore) {
    Add(MakeRecord({.hash = HashFor(1), .uploaded = 3}));
    Add(MakeRecord({.lastSeen = 5})); // empty; only a caller that skips no check puts it here
    const std::string path = dir / "out.rbk";
    ASSERT_TRUE(files.SaveNative(path));
    const auto bytes = ReadBytes(path);
    EXPECT_EQ(bytes.size(), 24u + 123u);
    // The count sits at byte 20 of the header. It says 2 although only one record follows, so it
    // cannot be used to tell how many records a file holds.
    EXPECT_EQ(bytes[20], 2) << "recordCount is the store's count";
    // The bytes built in memory leave out the same empty record and carry the same count.
    EXPECT_EQ(files.NativeBytes(), bytes);
}

TEST_F(NativeFileTest, LoadReplacesTheStoreAndRecounts) {
    // Hash 99 is not in the file. If the load merged instead of replacing, the store would end
    // with four records and not three.
    Add(MakeRecord({.hash = HashFor(99), .uploaded = 1}));
    // A leftover of an earlier import, which the load has to reset to 0.
    app.stats.importNew = 5;
    const std::vector<CreditRecord> records = {
        MakeRecord({.hash = HashFor(1), .uploaded = 1, .tip = 2}),
        MakeRecord({.hash = HashFor(2), .downloaded = 1, .suiFill = 3}),
        MakeRecord({}), // empty: skipped, counted nowhere
        MakeRecord({.hash = HashFor(3), .uploaded = 1}),
    };
    const std::string path = dir / "in.rbk";
    WriteBytes(path, NativeBytes(records));
    RecordingView view(app);
    app.AttachView(&view);
    ASSERT_TRUE(files.LoadNative(path));
    EXPECT_EQ(store.GetCount(), 3u);
    EXPECT_EQ(app.stats.clientCount, 3u);
    EXPECT_EQ(app.stats.clientsWithTip, 1u);
    EXPECT_EQ(app.stats.clientsWithSui, 1u);
    EXPECT_EQ(app.stats.importNew, 0u);
    // The skipped record does not show up here either: importEmpty stays at 0 after a load.
    EXPECT_EQ(app.stats.importEmpty, 0u);
    EXPECT_TRUE(app.hasData);
    EXPECT_EQ(view.reads.size(), 3u) << "after the reset, in Recount, and once more";
    EXPECT_TRUE(prompts.boxes.empty());
    const auto header = NativeHeaderBytes("TallnoxRBK");
    EXPECT_EQ(BytesOf(store.header), header) << "loading leaves the store's own header alone";
}

TEST_F(NativeFileTest, DuplicateHashesInOneFileMerge) {
    // The two differ in total, time and TIP, so the merged record shows where each value came
    // from: the total is the newer 20, not the sum of 30, and the TIP of 4 survives because the
    // newer record has none.
    const auto older = MakeRecord({.hash = HashFor(1), .uploaded = 10, .lastSeen = 1, .tip = 4});
    const auto newer = MakeRecord({.hash = HashFor(1), .uploaded = 20, .lastSeen = 2});
    const std::string path = dir / "dup.rbk";
    WriteBytes(path, NativeBytes({older, newer}));
    ASSERT_TRUE(files.LoadNative(path));
    // Must stop the test on failure, since GetNext below needs a record to return.
    ASSERT_EQ(store.GetCount(), 1u);
    auto pos = store.GetStartPosition();
    const CreditRecord& r = store.GetNext(pos);
    EXPECT_EQ(UploadedTotal(r), 20u);
    EXPECT_EQ(std::uint32_t{r.tip}, 4u);
}

struct SignatureCase {
    const char* name;
    std::vector<u8> header;
    bool accepted;
};

// Works on its own copy and returns it. The index is not checked, so at must lie inside the bytes.
std::vector<u8> WithByte(std::vector<u8> bytes, std::size_t at, u8 value) {
    bytes[at] = value;
    return bytes;
}

class NativeSignatureTest : public NativeFileTest,
                            public ::testing::WithParamInterface<SignatureCase> {};

TEST_P(NativeSignatureTest, AcceptsAnyLetterCaseAndAZeroAtTen) {
    const SignatureCase& c = GetParam();
    // The record and the flag give a rejected load something to clear; without them the checks for
    // an empty store would pass even if nothing had been done.
    Add(MakeRecord({.hash = HashFor(5), .uploaded = 1}));
    app.hasData = true;
    std::vector<u8> bytes = c.header;
    auto record = NativeRecordBytes(MakeRecord({.hash = HashFor(1), .uploaded = 1}));
    bytes.insert(bytes.end(), record.begin(), record.end());
    const std::string path = dir / "sig.rbk";
    WriteBytes(path, bytes);
    const FileOutcome outcome = files.LoadNative(path);
    EXPECT_EQ(outcome.Succeeded(), c.accepted);
    EXPECT_EQ(outcome.result, c.accepted ? FileResult::Done : FileResult::NotNativeFile);
    if (c.accepted) {
        // The one record is the file's, as hash 5 was dropped when the load began.
        EXPECT_EQ(store.GetCount(), 1u);
        EXPECT_TRUE(prompts.boxes.empty());
    } else {
        EXPECT_EQ(OnlyBox().text, "Not a valid Tallnox RBK file");
        EXPECT_EQ(OnlyBox().caption, "File Error");
        EXPECT_EQ(OnlyBox().owner, PromptOwner::MainWindow);
        EXPECT_EQ(store.GetCount(), 0u) << "the store was emptied before the header was read";
        EXPECT_FALSE(app.hasData);
        // Compares the whole structure with a fresh one, so a counter that was not reset cannot
        // slip through.
        EXPECT_EQ(BytesOf(app.stats), BytesOf(CreditStats{}));
    }
}

// The name fills bytes 0 to 9 in any letter case, and byte 10 has to be zero. In the last case 'T'
// + 32 is 't', and one more makes it 'u': a lower-case letter, but not the right one.
INSTANTIATE_TEST_SUITE_P(
    Cases, NativeSignatureTest,
    ::testing::Values(
        SignatureCase{"AsWritten", NativeHeaderBytes("TallnoxRBK"), true},
        SignatureCase{"LowerCase", NativeHeaderBytes("tallnoxrbk"), true},
        SignatureCase{"UpperCase", NativeHeaderBytes("TALLNOXRBK"), true},
        SignatureCase{"MixedCase", NativeHeaderBytes("tAlLnOxRbK"), true},
        SignatureCase{"TailIgnored",
                      [] {
                          auto h = NativeHeaderBytes("TallnoxRBK", 999);
                          // Starts at 11 because byte 10 is still checked. The loop also
                          // overwrites the count of 999, so neither the count nor the rest of the
                          // header can matter to a load.
                          for (std::size_t i = 11; i < 24; ++i)
                              h[i] = 0xEE;
                          return h;
                      }(),
                      true},
        SignatureCase{"NonZeroAtTen", WithByte(NativeHeaderBytes("TallnoxRBK"), 10, '!'), false},
        SignatureCase{"WrongLetter", NativeHeaderBytes("TallnoxRBX"), false},
        SignatureCase{"NotALetterCaseOfIt",
                      WithByte(NativeHeaderBytes("TallnoxRBK"), 0, 'T' + 32 + 1), false}),
    CaseName{});

TEST_F(NativeFileTest, ShortHeaderEmptiesTheStoreAndFails) {
    // Nothing at all, a single byte, and one byte short of the full 24.
    for (std::size_t size : {0u, 1u, 23u}) {
        // Added again in each round, because the load before it emptied the store.
        Add(MakeRecord({.hash = HashFor(5), .uploaded = 1}));
        // Together with importTotal below, this gives the statistics values other than zero that
        // the failed load must clear.
        store.Recount();
        app.stats.importTotal = 3;
        prompts.boxes.clear();
        const std::string path = dir / "short.rbk";
        auto bytes = NativeHeaderBytes("TallnoxRBK");
        bytes.resize(size);
        WriteBytes(path, bytes);
        EXPECT_FALSE(files.LoadNative(path));
        // A header that is too short is reported as a read error, not as an invalid file, even
        // when its 23 bytes begin with the right name.
        EXPECT_EQ(OnlyBox().text, "Error while reading");
        EXPECT_EQ(OnlyBox().owner, PromptOwner::MainWindow);
        EXPECT_EQ(store.GetCount(), 0u);
        EXPECT_FALSE(app.hasData);
        EXPECT_EQ(BytesOf(app.stats), BytesOf(CreditStats{}));
    }
}

TEST_F(NativeFileTest, HeaderOnlyLoadsAnEmptyStore) {
    const std::string path = dir / "empty.rbk";
    // The header promises 12 records and none follow. The load still succeeds without a message,
    // because the end of the file decides and not the count.
    WriteBytes(path, NativeHeaderBytes("TallnoxRBK", 12));
    EXPECT_TRUE(files.LoadNative(path));
    EXPECT_EQ(store.GetCount(), 0u);
    EXPECT_FALSE(app.hasData);
    EXPECT_TRUE(prompts.boxes.empty());
}

TEST_F(NativeFileTest, TrailingRemainderIsIgnoredSilently) {
    // The smallest and the largest remainder that is still less than a record of 123 bytes.
    for (std::size_t remainder : {1u, 122u}) {
        auto bytes = NativeBytes({MakeRecord({.hash = HashFor(1), .uploaded = 1}),
                                  MakeRecord({.hash = HashFor(2), .uploaded = 1})});
        bytes.resize(bytes.size() + remainder, 0x77);
        const std::string path = dir / "tail.rbk";
        WriteBytes(path, bytes);
        EXPECT_EQ(files.LoadNative(path).result, FileResult::Done);
        // Two in the second round as well, since every load starts from an emptied store.
        EXPECT_EQ(store.GetCount(), 2u);
        EXPECT_TRUE(prompts.boxes.empty());
    }
}

TEST_F(NativeFileTest, ShortRecordReadReportsAndStillSucceeds) {
    const std::string path = dir / "in.rbk";
    WriteBytes(path, NativeBytes({MakeRecord({.hash = HashFor(1), .uploaded = 1}),
                                  MakeRecord({.hash = HashFor(2), .uploaded = 1}),
                                  MakeRecord({.hash = HashFor(3), .uploaded = 1})}));
    FileFaults::Armed().shortReadCall = 3; // header, first record, then the second comes short
    const FileOutcome outcome = files.LoadNative(path);
    // Succeeded() is true for EndedInRecords too, so a caller that needs to know whether all
    // records arrived has to look at result.
    EXPECT_TRUE(outcome.Succeeded());
    EXPECT_EQ(outcome.result, FileResult::EndedInRecords);
    EXPECT_EQ(OnlyBox().text, "Error while reading");
    // The record that came short is not merged and the load stops there, so the third one is not
    // stored either.
    EXPECT_EQ(store.GetCount(), 1u);
    EXPECT_EQ(app.stats.clientCount, 1u) << "what was read is recounted";
    EXPECT_TRUE(app.hasData);
}

TEST_F(NativeFileTest, AReadFailureKeepsEveryRecordReadBeforeIt) {
    // The records are read some way ahead of the one being merged; a failure met there must
    // not cost the records before it.
    std::vector<CreditRecord> records;
    for (std::uint32_t i = 0; i < 40; ++i)
        records.push_back(MakeRecord({.hash = HashFor(i), .uploaded = 1}));
    const std::string path = dir / "in.rbk";
    WriteBytes(path, NativeBytes(records));
    for (std::uint32_t before : {0u, 1u, 16u, 17u, 39u}) {
        SCOPED_TRACE("records before the failing read: " + std::to_string(before));
        // One read fewer than in the import test, because this header takes a single read. With 39
        // records before it, read 41 fails, which is the fortieth record.
        FileFaults::Armed().failReadCall = 2 + before; // the header, then the records
        EXPECT_THROW(files.LoadNative(path), FileError);
        // Exact without clearing the store between rounds, as each load empties it before reading
        // records.
        EXPECT_EQ(store.GetCount(), before);
        EXPECT_FALSE(app.hasData) << "no recount ran";
    }
}

TEST_F(NativeFileTest, OpenFailuresNameThePathAndChangeNothing) {
    Add(MakeRecord({.hash = HashFor(5), .uploaded = 1}));
    const std::string missing = dir / "no such.rbk";
    const FileOutcome load = files.LoadNative(missing);
    EXPECT_EQ(load.result, FileResult::CannotOpen);
    EXPECT_EQ(load.path, missing);
    EXPECT_FALSE(load.cause.empty()) << "the system's cause";
    // The usual text, then the system's cause on a line of its own.
    EXPECT_EQ(OnlyBox().text, "Failed to open for reading to\n" + missing +
                                  "\n Make sure no other app use this file\n" + load.cause);
    EXPECT_EQ(OnlyBox().owner, PromptOwner::MainWindow);
    // The record is still there because the file is opened before the store is emptied.
    EXPECT_EQ(store.GetCount(), 1u);

    prompts.boxes.clear();
    // The folder does not exist, so the file cannot be created for writing.
    const std::string badFolder = dir / "missing-folder/out.rbk";
    const FileOutcome save = files.SaveNative(badFolder);
    EXPECT_EQ(save.result, FileResult::CannotOpen);
    EXPECT_FALSE(save.cause.empty());
    EXPECT_EQ(OnlyBox().text, "Failed to open for writing to\n" + badFolder +
                                  "\n Make sure no other app use this file\n" + save.cause);
    // A failed save shows its box without an owner, unlike the failed load above, which names the
    // main window.
    EXPECT_EQ(OnlyBox().owner, PromptOwner::None);
    // Still 0 although the store holds one record: a save that cannot open its file must not set
    // the count.
    EXPECT_EQ(std::uint32_t{store.header.recordCount}, 0u) << "header untouched";
}

TEST_F(NativeFileTest, AFileAnotherProcessHoldsIsRefused) {
    const std::string path = dir / "held.rbk";
    const auto original = NativeBytes({MakeRecord({.hash = HashFor(1), .uploaded = 1})});
    WriteBytes(path, original);
    Add(MakeRecord({.hash = HashFor(5), .uploaded = 1}));
    {
        // The inner block limits how long the lock is held. It has to be gone before the file is
        // read back and saved to further down.
        OtherProcessLock holder(path);
        ASSERT_TRUE(holder.Locked());
        const FileOutcome load = files.LoadNative(path);
        const FileOutcome save = files.SaveNative(path);
        EXPECT_EQ(load.result, FileResult::CannotOpen);
        EXPECT_EQ(save.result, FileResult::CannotOpen);
        EXPECT_FALSE(load.cause.empty());
        // An ASSERT, because the next two lines index the boxes: first that of the load, then that
        // of the save.
        ASSERT_EQ(prompts.boxes.size(), 2u);
        EXPECT_EQ(prompts.boxes[0].text, Messages::FailedToOpenForReading(path, load.cause));
        EXPECT_EQ(prompts.boxes[1].text, Messages::FailedToOpenForWriting(path, save.cause));
    }
    EXPECT_EQ(store.GetCount(), 1u);
    // The refused save must not have touched the file, so it is compared byte for byte with what
    // was written at the start.
    EXPECT_EQ(ReadBytes(path), original);
    // Once the other process lets go, both work again.
    EXPECT_TRUE(files.SaveNative(path));
    // Reads back what the save just wrote, which is hash 5 in place of the original record.
    EXPECT_TRUE(files.LoadNative(path));
}

TEST_F(NativeFileTest, APathFullOfFormatCharactersShowsAsItIs) {
    const std::string path = dir / "%s%n%x.rbk";
    // The file is never created. The load is meant to fail so that its path ends up in the
    // message, where each percent sign has to appear as it was given.
    const FileOutcome load = files.LoadNative(path);
    EXPECT_EQ(OnlyBox().text, "Failed to open for reading to\n" + path +
                                  "\n Make sure no other app use this file\n" + load.cause);
}

} // namespace
