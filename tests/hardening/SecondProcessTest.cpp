// A file that another process holds open: every kind of file gives the open-failure report
// naming it, and nothing changes in the store, the counters, the flags or on disk.

#include "HardeningFixture.h"
#include "Messages.h"

#include <functional>

namespace {

struct HeldCase {
    const char* name;
    const char* heldFile;
    std::function<void(CCreditFiles&, const TempDir&)> run;
    bool reading;
    PromptOwner owner;
};

const HeldCase kHeldCases[] = {
    {"LoadNative", "credits.rbk",
     [](CCreditFiles& f, const TempDir& d) { EXPECT_FALSE(f.LoadNative(d / "credits.rbk")); }, true,
     PromptOwner::MainWindow},
    {"MergeNative", "credits.rbk",
     [](CCreditFiles& f, const TempDir& d) { EXPECT_FALSE(f.MergeNative(d / "credits.rbk")); },
     true, PromptOwner::MainWindow},
    {"SaveNative", "credits.rbk",
     [](CCreditFiles& f, const TempDir& d) { EXPECT_FALSE(f.SaveNative(d / "credits.rbk")); },
     false, PromptOwner::None},
    {"ImportMet", "clients.met",
     [](CCreditFiles& f, const TempDir& d) { EXPECT_FALSE(f.ImportMet("clients.met", d.Dir())); },
     true, PromptOwner::None},
    {"ExportNewMet", "clients.met",
     [](CCreditFiles& f, const TempDir& d) { f.ExportNewMet(d / "clients.met"); }, false,
     PromptOwner::MainWindow},
    {"ExportOldMet", "clients.met",
     [](CCreditFiles& f, const TempDir& d) { f.ExportOldMet(d / "clients.met"); }, false,
     PromptOwner::MainWindow},
    {"ExportTrusted", "trusted.met",
     [](CCreditFiles& f, const TempDir& d) { f.ExportTrusted(d / "trusted.met"); }, false,
     PromptOwner::None},
};

class SecondProcessTest : public HardeningTest {
  protected:
    void SetUp() override {
        const auto records = SomeRecords(6);
        WriteBytes(dir / "credits.rbk", NativeBytes(records));
        WriteBytes(dir / "clients.met", OldMetBytes(records));
        WriteBytes(dir / "trusted.met", TrustedBytes(records));
        // A store that differs from every file, with an earlier import on display.
        Add(SomeRecords(4, 50));
        app.stats.importTotal = 12;
        app.stats.importRead = 12;
        app.stats.importNew = 5;
        app.isSaved = true;
        app.hasFileName = true;
    }
};

TEST_F(SecondProcessTest, EveryKindOfHeldFileIsRefusedAndNothingChanges) {
    for (const HeldCase& c : kHeldCases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.heldFile;
        const auto folderBefore = FolderImage(dir);
        const auto storeBefore = StoreImage::Of(store);
        const NativeHeader headerBefore = store.header;
        prompts.boxes.clear();
        {
            OtherProcessLock holder(path);
            ASSERT_TRUE(holder.Locked());
            c.run(files, dir);
        }
        ASSERT_EQ(prompts.boxes.size(), 1u);
        const ShownBox& box = prompts.boxes[0];
        EXPECT_EQ(box.kind, ShownBox::Kind::Warning);
        // The usual text, then the system's cause on a line of its own.
        const std::string usual = c.reading ? Messages::FailedToOpenForReading(path)
                                            : Messages::FailedToOpenForWriting(path);
        EXPECT_EQ(box.text.substr(0, usual.size() + 1), usual + "\n");
        EXPECT_GT(box.text.size(), usual.size() + 1);
        EXPECT_EQ(box.caption, Messages::kFileError);
        EXPECT_EQ(box.owner, c.owner);
        EXPECT_EQ(StoreImage::Of(store), storeBefore);
        EXPECT_EQ(BytesOf(store.header), BytesOf(headerBefore));
        EXPECT_EQ(FolderImage(dir), folderBefore) << "no byte changed, no file added";
    }
}

// The import's trusted.met is the one file whose refusal is not reported: the import goes on
// without TIP values.
TEST_F(SecondProcessTest, AHeldTrustedFileIsReportedAndLeavesTheImportWithoutTips) {
    const auto folderBefore = FolderImage(dir);
    {
        OtherProcessLock holder(dir / "trusted.met");
        ASSERT_TRUE(holder.Locked());
        EXPECT_TRUE(files.ImportMet("clients.met", dir.Dir()));
    }
    EXPECT_EQ(FolderImage(dir), folderBefore);
    // The format and the trusted.met questions, then the report of the held file.
    ASSERT_EQ(prompts.boxes.size(), 3u);
    EXPECT_EQ(prompts.boxes[1].kind, ShownBox::Kind::Question);
    EXPECT_EQ(prompts.boxes[2].kind, ShownBox::Kind::Warning);
    EXPECT_NE(prompts.boxes[2].text.find(dir.Dir() + "trusted.met"), std::string::npos);
    EXPECT_EQ(app.stats.importNew, 6u);
    EXPECT_EQ(app.stats.importWithTip, 0u);
    EXPECT_EQ(app.stats.clientsWithTip, 2u) << "only the TIPs the store held before";
}

} // namespace
