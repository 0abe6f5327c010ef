// Failures of the file layer at every point where a write or a read can fail: the previous file
// must survive byte for byte, no temporary file may stay behind, the store must hold what the
// operation had reached, and the same operation must work again afterwards.

#include "HardeningFixture.h"
#include "Messages.h"

#include <functional>
#include <iostream>
#include <signal.h>
#include <sys/resource.h>

namespace {

struct Writer {
    const char* name;
    std::function<bool(CCreditFiles&, const std::string&)> run;
};

const Writer kWriters[] = {
    {"SaveNative",
     [](CCreditFiles& f, const std::string& p) { return f.SaveNative(p).Succeeded(); }},
    {"ExportNewMet",
     [](CCreditFiles& f, const std::string& p) {
         f.ExportNewMet(p);
         return true;
     }},
    {"ExportOldMet",
     [](CCreditFiles& f, const std::string& p) {
         f.ExportOldMet(p);
         return true;
     }},
    {"ExportTrusted",
     [](CCreditFiles& f, const std::string& p) {
         f.ExportTrusted(p);
         return true;
     }},
};

struct Tally {
    const char* what;
    int tried = 0;
    int intact = 0;
    ~Tally() {
        std::cout << "[ faults   ] " << what << ": " << tried << " injected, " << intact
                  << " left every file intact\n";
    }
};

// What `writer` writes for the store as it is now.
std::vector<u8> Written(const Writer& writer, CCreditStore& store) {
    TempDir scratch;
    ScriptedPrompts quiet;
    CCreditFiles files(store, quiet);
    EXPECT_TRUE(writer.run(files, scratch / "out"));
    EXPECT_TRUE(quiet.boxes.empty());
    return ReadBytes(scratch / "out");
}

// Makes every write past `limit` bytes of any file fail as on a full disk, for a scope.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
        rlimit l = saved_;
        l.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, oldHandler_);
    }

  private:
    rlimit saved_{};
    sighandler_t oldHandler_{};
};

class FaultInjectionTest : public HardeningTest {};

TEST_F(FaultInjectionTest, FinishingFaultsOfEveryWriterKeepThePreviousFile) {
    struct Fault {
        const char* name;
        void (*arm)(FileFaults&);
        const char* raised; // the FileError's operation; null when the writer reports it itself
    };
    const Fault kFaults[] = {
        {"flush", [](FileFaults& f) { f.failFlush = true; }, nullptr},
        {"sync", [](FileFaults& f) { f.failSync = true; }, "Flushing"},
        {"close", [](FileFaults& f) { f.failClose = true; }, "Closing"},
        {"rename", [](FileFaults& f) { f.failRename = true; }, "Renaming"},
    };
    Add(SomeRecords(5));
    Tally tally{"flush/sync/close/rename of each writer"};

    for (const Writer& writer : kWriters) {
        const std::vector<u8> wanted = Written(writer, store);
        for (const Fault& fault : kFaults) {
            for (bool targetExisted : {true, false}) {
                SCOPED_TRACE(std::string(writer.name) + ", " + fault.name +
                             (targetExisted ? ", over an old file" : ", new file"));
                TempDir d;
                const std::string target = d / "target";
                if (targetExisted)
                    WriteBytes(target, std::vector<u8>(300, 0x5A));
                const auto folderBefore = FolderImage(d);
                const auto storeBefore = StoreImage::Of(store);
                prompts.boxes.clear();

                fault.arm(FileFaults::Armed());
                bool result = true;
                std::string raised;
                try {
                    result = writer.run(files, target);
                } catch (const FileError& e) {
                    raised = e.Operation();
                }
                const bool fired =
                    FileFaults::Armed().failFlush == false && !FileFaults::Armed().failSync &&
                    !FileFaults::Armed().failClose && !FileFaults::Armed().failRename;
                FileFaults::DisarmAll();
                ++tally.tried;

                EXPECT_TRUE(fired);
                const bool intact = FolderImage(d) == folderBefore;
                EXPECT_TRUE(intact) << "the old file, and nothing else, is still there";
                tally.intact += intact ? 1 : 0;
                EXPECT_EQ(StoreImage::Of(store), storeBefore);
                if (fault.raised == nullptr) {
                    EXPECT_EQ(raised, "");
                    ASSERT_EQ(prompts.boxes.size(), 1u);
                    EXPECT_EQ(prompts.boxes[0].text, Messages::kErrorWhileWriting);
                    EXPECT_EQ(prompts.boxes[0].caption, Messages::kFileError);
                    EXPECT_EQ(prompts.boxes[0].owner, PromptOwner::MainWindow);
                    if (std::string(writer.name) == "SaveNative") {
                        EXPECT_FALSE(result);
                    }
                } else {
                    // Left to the caller's command dispatch, which reports it.
                    EXPECT_EQ(raised, fault.raised);
                    EXPECT_TRUE(prompts.boxes.empty());
                }

                // Nothing stays locked or half-done: the same writer now succeeds.
                prompts.boxes.clear();
                EXPECT_TRUE(writer.run(files, target));
                EXPECT_TRUE(prompts.boxes.empty());
                EXPECT_EQ(ReadBytes(target), wanted);
                EXPECT_EQ(d.Entries(), (std::set<std::string>{"target"}));
            }
        }
    }
}

TEST_F(FaultInjectionTest, DiskFullAtAnyByteOfEveryWriterKeepsThePreviousFile) {
    // Large enough that the writers hand their buffer to the system several times.
    Add(SomeRecords(1200));
    Tally tally{"disk full at a byte offset of each writer"};

    for (const Writer& writer : kWriters) {
        const std::vector<u8> wanted = Written(writer, store);
        const std::size_t size = wanted.size();
        std::vector<std::size_t> limits = {0, 1, 4, 5, 24, 65535, 65536, 65537, size - 1, size};
        for (std::size_t i = 1; i < 24; ++i)
            limits.push_back(size * i / 24);
        const std::vector<u8> old(777, 0xC3);
        for (std::size_t limit : limits) {
            if (limit > size)
                continue;
            SCOPED_TRACE(std::string(writer.name) + ", disk full after " + std::to_string(limit) +
                         " of " + std::to_string(size) + " bytes");
            TempDir d;
            const std::string target = d / "target";
            WriteBytes(target, old);
            prompts.boxes.clear();
            const auto storeBefore = StoreImage::Of(store);
            bool result;
            {
                FileSizeLimit full(limit);
                result = writer.run(files, target);
            }
            EXPECT_EQ(StoreImage::Of(store), storeBefore);
            EXPECT_EQ(d.Entries(), (std::set<std::string>{"target"})) << "no temporary file";
            if (limit == size) {
                // The whole file fits: the limit itself is no failure.
                EXPECT_TRUE(result);
                EXPECT_EQ(ReadBytes(target), wanted);
                EXPECT_TRUE(prompts.boxes.empty());
                continue;
            }
            ++tally.tried;
            const bool intact = ReadBytes(target) == old;
            EXPECT_TRUE(intact);
            tally.intact += intact ? 1 : 0;
            ASSERT_EQ(prompts.boxes.size(), 1u);
            EXPECT_EQ(prompts.boxes[0].text, Messages::kErrorWhileWriting);
            EXPECT_EQ(prompts.boxes[0].owner, PromptOwner::MainWindow);
            if (std::string(writer.name) == "SaveNative") {
                EXPECT_FALSE(result);
            }
        }
    }
}

// ---- reads ----

TEST_F(FaultInjectionTest, AFailedCloseAfterReadingStillReleasesTheFile) {
    const std::string path = dir / "credits.rbk";
    WriteBytes(path, NativeBytes(SomeRecords(2)));
    {
        CByteFile file;
        ASSERT_TRUE(file.Open(path, CByteFile::Mode::Read));
        FileFaults::Armed().failClose = true;
        EXPECT_THROW(file.Close(), FileError);
        EXPECT_FALSE(file.IsOpen());
        // Still in the same scope as the failed file: nothing may hold the lock any more.
        CByteFile again;
        EXPECT_TRUE(again.Open(path, CByteFile::Mode::Read));
    }
    EXPECT_TRUE(files.LoadNative(path));
    EXPECT_EQ(store.GetCount(), 2u);
}

struct ReadCase {
    const char* name;
    bool native;    // LoadNative of credits.rbk; otherwise ImportMet of clients.met
    bool oldLayout; // the import's layout, with a trusted.met beside it
};

class ReadFaultTest : public HardeningTest, public ::testing::WithParamInterface<ReadCase> {
  protected:
    static constexpr std::uint32_t kRecords = 12;

    // The file's records that the reader takes, the first `count` of them.
    std::vector<u8> SourceFile(std::uint32_t count) const {
        const auto records = SomeRecords(count, 100);
        if (GetParam().native)
            return NativeBytes(records);
        return GetParam().oldLayout ? OldMetBytes(records) : NewMetBytes(records);
    }
    void WriteSources(const TempDir& d, std::uint32_t count) const {
        const auto records = SomeRecords(count, 100);
        if (GetParam().native) {
            WriteBytes(d / "credits.rbk", SourceFile(count));
            return;
        }
        WriteBytes(d / "clients.met", SourceFile(count));
        if (GetParam().oldLayout)
            WriteBytes(d / "trusted.met", TrustedBytes(records));
    }
    bool Run(CCreditFiles& f, const TempDir& d) const {
        return (GetParam().native ? f.LoadNative(d / "credits.rbk")
                                  : f.ImportMet("clients.met", d.Dir()))
            .Succeeded();
    }
    // A store as this test starts it: a few records of its own, the last import on display.
    static void Prepare(CCreditStore& s) {
        for (const auto& r : SomeRecords(3, 105)) { // two of them are in the file as well
            bool changed;
            s.AddOrMerge(r, changed);
        }
        s.Recount();
        s.App().stats.importTotal = 77;
        s.App().stats.importRead = 77;
    }
    // The records the reader holds after taking the first `count` records of the file.
    static std::vector<std::vector<u8>> AfterPrefix(std::uint32_t count) {
        TempDir d;
        ScriptedDocument doc;
        Prepare(doc.store);
        const ReadCase& c = GetParam();
        if (c.native) {
            WriteBytes(d / "in.rbk", NativeBytes(SomeRecords(count, 100)));
            EXPECT_TRUE(doc.files.LoadNative(d / "in.rbk"));
        } else {
            const auto records = SomeRecords(count, 100);
            WriteBytes(d / "clients.met",
                       c.oldLayout ? OldMetBytes(records) : NewMetBytes(records));
            if (c.oldLayout)
                WriteBytes(d / "trusted.met", TrustedBytes(records));
            EXPECT_TRUE(doc.files.ImportMet("clients.met", d.Dir()));
        }
        return StoreImage::Of(doc.store).records;
    }
};

TEST_P(ReadFaultTest, AFailedReadOrCloseAtAnyCallLeavesTheFilesAndAPrefixOfTheRecords) {
    const ReadCase& c = GetParam();
    WriteSources(dir, kRecords);
    const auto folderBefore = FolderImage(dir);
    const auto cleanResult = AfterPrefix(kRecords);
    Tally tally{c.name};

    // Read calls, one at a time, until the operation no longer reaches the armed call; then
    // the close.
    for (std::size_t k = 1;; ++k) {
        const bool closeFault = k > 1000;
        SCOPED_TRACE(closeFault ? std::string("failing close")
                                : "failing read call " + std::to_string(k));
        store.Clear();
        Prepare(store);
        const CreditStats statsBefore = app.stats;
        prompts.boxes.clear();
        if (closeFault)
            FileFaults::Armed().failClose = true;
        else
            FileFaults::Armed().failReadCall = k;
        std::string raised;
        try {
            Run(files, dir);
        } catch (const FileError& e) {
            raised = e.Operation();
        }
        const bool fired =
            closeFault ? !FileFaults::Armed().failClose : FileFaults::Armed().failReadCall == 0;
        FileFaults::DisarmAll();
        if (!fired) {
            ASSERT_FALSE(closeFault) << "the close fault must fire";
            ASSERT_GT(k, std::size_t{kRecords}) << "every record is read";
            k = 1000; // next: the close
            continue;
        }
        ++tally.tried;
        EXPECT_EQ(raised, closeFault ? "Closing" : "Reading");
        const bool intact = FolderImage(dir) == folderBefore;
        EXPECT_TRUE(intact);
        tally.intact += intact ? 1 : 0;
        for (const auto& box : prompts.boxes)
            EXPECT_EQ(box.kind, ShownBox::Kind::Question) << box.text;

        // What the reader had merged before the failure stays; nothing else changes.
        const auto held = StoreImage::Of(store).records;
        if (c.native) {
            // The store was emptied first; then the file's records came one by one.
            EXPECT_EQ(held, AfterPrefix(store.GetCount()));
            EXPECT_FALSE(app.hasData) << "no recount ran";
            EXPECT_EQ(app.stats.clientCount, 0u);
        } else {
            const bool reset = app.stats.importTotal != 77;
            const std::uint32_t done = reset ? app.stats.importRead : 0;
            EXPECT_EQ(held, AfterPrefix(done));
            EXPECT_EQ(app.stats.clientCount,
                      closeFault ? cleanResult.size() : statsBefore.clientCount);
        }

        // The file is not left locked: the same read now works.
        store.Clear();
        Prepare(store);
        prompts.boxes.clear();
        EXPECT_TRUE(Run(files, dir));
        EXPECT_EQ(StoreImage::Of(store).records, cleanResult);
        if (closeFault)
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, ReadFaultTest,
                         ::testing::Values(ReadCase{"LoadNative", true, false},
                                           ReadCase{"ImportMet new layout", false, false},
                                           ReadCase{"ImportMet old layout with trusted.met", false,
                                                    true}),
                         [](const auto& testInfo) {
                             return std::string(testInfo.param.native      ? "LoadNative"
                                                : testInfo.param.oldLayout ? "ImportOld"
                                                                       : "ImportNew");
                         });

} // namespace
