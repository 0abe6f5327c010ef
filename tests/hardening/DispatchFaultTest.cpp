// The failures the file operations leave to their caller, through the commands as every window
// runs them: the command runner reports each in a box of its own, no file is lost, and the next
// command works as if nothing had happened.

#include "AllocationFaults.h"
#include "DocumentFixture.h"
#include "HardeningFixture.h"
#include "Messages.h"

#include <iostream>
#include <new>

namespace {

class DispatchFaultTest : public DocumentTest {
  protected:
    void SetUp() override {
        DocumentTest::SetUp();
        WriteBytes(folder / "clients.met", NewMetBytes(SomeRecords(5)));
        Import(folder / "clients.met");
        dialogs.Clear();
    }
    void TearDown() override {
        AllocationFaults::Disarm();
        DocumentTest::TearDown();
    }
    // Open asks about unsaved data first, when there is any; the answer is No.
    void Open(const std::string& path) {
        if (!State().isSaved && State().hasData)
            dialogs.AnswerNo();
        dialogs.ChooseFile(path);
        Run(CommandId::kFileOpen);
    }
    // Exactly one report, the runner's own, naming `path` in the system's words, and the busy
    // indicator gone.
    void ExpectFileErrorReport(const std::string& path) const {
        const auto reports = dialogs.Reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].icon, BoxIcon::Critical);
        EXPECT_EQ(reports[0].caption, LoadResString(StringId::kAppName));
        EXPECT_EQ(reports[0].owner, PromptOwner::MainWindow);
        EXPECT_NE(reports[0].text.find(path), std::string::npos) << reports[0].text;
        EXPECT_NE(reports[0].text.find("Input/output error"), std::string::npos) << reports[0].text;
        EXPECT_EQ(dialogs.busyDepth, 0);
    }
    std::vector<std::vector<u8>> Records() const { return StoreImage::Of(document.store).records; }
};

TEST_F(DispatchFaultTest, FinishingFaultsOfEveryWritingCommandAreReportedAndNoFileIsLost) {
    struct Command {
        const char* name;
        unsigned id;
        bool chooses; // asks for the target in a file dialog
        std::size_t recordSize, headerSize;
    };
    const Command kCommands[] = {
        {"Save As", CommandId::kFileSaveAs, true, 123, 24},
        {"Save", CommandId::kFileSave, false, 123, 24},
        {"Export new layout", CommandId::kExportNewMet, true, 119, 5},
        {"Export old layout", CommandId::kExportOldMet, true, 38, 5},
        {"Export trusted.met", CommandId::kExportTrusted, true, 4, 0},
    };
    struct Fault {
        const char* name;
        void (*arm)(FileFaults&);
        bool escapes; // else the writer reports it itself
    };
    const Fault kFaults[] = {
        {"flush", [](FileFaults& f) { f.failFlush = true; }, false},
        {"sync", [](FileFaults& f) { f.failSync = true; }, true},
        {"close", [](FileFaults& f) { f.failClose = true; }, true},
        {"rename", [](FileFaults& f) { f.failRename = true; }, true},
    };
    // Save writes to the file last saved.
    dialogs.ChooseFile(folder / "credits.rbk");
    Run(CommandId::kFileSaveAs);
    ASSERT_TRUE(State().hasFileName);
    int tried = 0, intact = 0;

    for (const Command& command : kCommands) {
        for (const Fault& fault : kFaults) {
            SCOPED_TRACE(std::string(command.name) + ", failing " + fault.name);
            // The dialogs add the extension to a name typed without one; these have it.
            const std::string target = !command.chooses ? document.savedFilePath
                                       : command.id == CommandId::kFileSaveAs
                                           ? folder / "target.rbk"
                                           : folder / "target.met";
            WriteBytes(target, std::vector<u8>(64, 0x3C));
            const auto folderBefore = FolderImage(folder);
            const auto recordsBefore = Records();
            dialogs.Clear();
            if (command.chooses)
                dialogs.ChooseFile(target);
            fault.arm(FileFaults::Armed());
            const int shownBefore = frame.shown;
            Run(command.id);
            FileFaults::DisarmAll();

            ++tried;
            const bool same = FolderImage(folder) == folderBefore;
            EXPECT_TRUE(same) << "the old file, and nothing else, is there";
            intact += same ? 1 : 0;
            EXPECT_EQ(Records(), recordsBefore);
            if (fault.escapes) {
                ExpectFileErrorReport(target);
                EXPECT_EQ(frame.shown, shownBefore) << "the command ended where the error left it";
            } else {
                const auto reports = dialogs.Reports();
                ASSERT_EQ(reports.size(), 1u);
                EXPECT_EQ(reports[0].text, ::Messages::kErrorWhileWriting);
                EXPECT_EQ(reports[0].caption, ::Messages::kFileError);
            }
            const bool save =
                command.id == CommandId::kFileSave || command.id == CommandId::kFileSaveAs;
            if (save && !fault.escapes) {
                EXPECT_FALSE(State().isSaved) << "a failed save is not a save";
            }

            // The program carries on: the same command now writes the whole file.
            dialogs.Clear();
            if (command.chooses)
                dialogs.ChooseFile(target);
            Run(command.id);
            EXPECT_TRUE(dialogs.Reports().empty());
            EXPECT_EQ(ReadBytes(target).size(),
                      command.headerSize + command.recordSize * document.store.GetCount());
        }
    }
    std::cout << "[ faults   ] writing commands: " << tried << " injected, " << intact
              << " left every file intact\n";
}

TEST_F(DispatchFaultTest, ReadFaultsOfOpenAndImportAreReportedAndNoFileIsLost) {
    const std::string native = folder / "credits.rbk";
    const std::string clients = folder / "more.met";
    WriteBytes(native, NativeBytes(SomeRecords(6, 40)));
    WriteBytes(clients, NewMetBytes(SomeRecords(6, 80)));
    const auto folderBefore = FolderImage(folder);
    int tried = 0, intact = 0;

    for (bool open : {true, false}) {
        const std::string source = open ? native : clients;
        // Read calls: the header (the version and the count for an import), then one per
        // record; one past them, the close fails instead.
        const std::size_t reads = open ? 7 : 8;
        for (std::size_t k = 1; k <= reads + 1; ++k) {
            SCOPED_TRACE(std::string(open ? "Open" : "Import") + ", failing " +
                         (k > reads ? std::string("close") : "read " + std::to_string(k)));
            dialogs.Clear();
            if (k > reads)
                FileFaults::Armed().failClose = true;
            else
                FileFaults::Armed().failReadCall = k;
            if (open)
                Open(native);
            else
                Import(clients);
            FileFaults::DisarmAll();
            ++tried;
            const bool same = FolderImage(folder) == folderBefore;
            EXPECT_TRUE(same);
            intact += same ? 1 : 0;
            ExpectFileErrorReport(source);

            // The program carries on: the same command now reads the whole file.
            dialogs.Clear();
            if (open) {
                Open(native);
                EXPECT_EQ(document.store.GetCount(), 6u);
            } else {
                Import(clients);
                EXPECT_EQ(State().stats.importRead, 6u);
            }
            EXPECT_TRUE(dialogs.Reports().empty());
        }
    }
    std::cout << "[ faults   ] reading commands: " << tried << " injected, " << intact
              << " left every file intact\n";
}

// The sizes of the store's own allocations, found by watching it allocate.
struct StoreSizes {
    std::size_t buckets = 0; // a page of buckets, allocated by the first insertion into it
    std::size_t block = 0;   // a block of nodes, allocated by every tenth insertion
};

StoreSizes ProbeStoreSizes() {
    CAppState state;
    CCreditStore store(state);
    store.Clear();
    const auto records = SomeRecords(11, 9000);
    bool changed;
    AllocationFaults::StartRecording();
    store.AddOrMerge(records[0], changed);
    const auto first = AllocationFaults::StopRecording();
    for (std::size_t i = 1; i < 10; ++i)
        store.AddOrMerge(records[i], changed);
    AllocationFaults::StartRecording();
    store.AddOrMerge(records[10], changed);
    const auto eleventh = AllocationFaults::StopRecording();
    StoreSizes sizes;
    for (std::size_t s : first)
        if (s == CCreditMap::kBucketPageBytes)
            sizes.buckets = s;
    for (std::size_t s : eleventh) // a new block, and perhaps a page for its bucket
        if (s != CCreditMap::kBucketPageBytes)
            sizes.block = s;
    return sizes;
}

TEST_F(DispatchFaultTest, OutOfMemoryInsideTheStoreDuringOpenAndImportIsReported) {
    const StoreSizes sizes = ProbeStoreSizes();
    ASSERT_NE(sizes.buckets, 0u);
    ASSERT_NE(sizes.block, 0u);
    const std::string native = folder / "credits.rbk";
    const auto nativeRecords = SomeRecords(25, 200);
    WriteBytes(native, NativeBytes(nativeRecords));
    const std::string clients = folder / "more.met";
    const auto clientRecords = SomeRecords(30, 300);
    WriteBytes(clients, NewMetBytes(clientRecords));
    const auto folderBefore = FolderImage(folder);

    // What a store holds after the given records, added the way the readers add them.
    auto expected = [](std::vector<CreditRecord> held, const std::vector<CreditRecord>& more,
                       std::size_t count, bool asImported) {
        CAppState state;
        CCreditStore s(state);
        for (std::size_t i = 0; i < count; ++i) {
            CreditRecord r = more[i];
            if (asImported)
                r.tip = 0; // the new layout carries no TIP
            held.push_back(r);
        }
        for (const auto& r : held) {
            bool changed;
            s.AddOrMerge(r, changed);
        }
        return StoreImage::Of(s).records;
    };

    struct Case {
        const char* name;
        bool open;
        std::size_t size;
        std::size_t nth;
    };
    const Case kCases[] = {
        {"Open, first record", true, sizes.buckets, 1},
        {"Open, 11th record", true, sizes.block, 2},
        {"Open, 21st record", true, sizes.block, 3},
        {"Import, 6th record", false, sizes.block, 1},
        {"Import, 16th record", false, sizes.block, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Start from the five imported records every time.
        dialogs.Clear();
        if (!State().isSaved && State().hasData)
            dialogs.AnswerNo();
        Run(CommandId::kFileNew);
        Import(folder / "clients.met");
        const auto five = SomeRecords(5);
        std::vector<CreditRecord> startRecords;
        for (auto r : five) {
            r.tip = 0;
            startRecords.push_back(r);
        }
        dialogs.Clear();

        AllocationFaults::FailAt(c.nth, c.size);
        if (c.open)
            Open(native);
        else
            Import(clients);
        const bool fired = AllocationFaults::Fired();
        AllocationFaults::Disarm();
        ASSERT_TRUE(fired);

        const auto reports = dialogs.Reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].icon, BoxIcon::Warning);
        EXPECT_EQ(reports[0].owner, PromptOwner::MainWindow);
        EXPECT_NE(reports[0].text.find("memory"), std::string::npos) << reports[0].text;
        EXPECT_EQ(FolderImage(folder), folderBefore);
        // Exactly what the store held before the record whose insertion failed.
        if (c.open) {
            const std::size_t done = c.size == sizes.buckets ? 0 : (c.nth - 1) * 10;
            EXPECT_EQ(Records(), expected({}, nativeRecords, done, false));
            EXPECT_FALSE(State().hasData) << "no recount ran";
        } else {
            // Five records fill half a block; the sixth new one needs the next block.
            const std::size_t done = 5 + (c.nth - 1) * 10;
            EXPECT_EQ(State().stats.importRead, done);
            EXPECT_EQ(Records(), expected(startRecords, clientRecords, done, true));
        }

        // The program carries on: the same command now takes the whole file.
        dialogs.Clear();
        if (c.open) {
            Open(native);
            EXPECT_EQ(Records(), expected({}, nativeRecords, 25, false));
        } else {
            Import(clients);
            EXPECT_EQ(Records(), expected(startRecords, clientRecords, 30, true));
        }
        EXPECT_TRUE(dialogs.Reports().empty());
    }
}

} // namespace
