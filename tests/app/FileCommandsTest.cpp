// New, Open, Save and Save As, as the user meets them.

#include "StringTable.h"
#include "DocumentFixture.h"

#include <filesystem>

using S = CreditStats;

namespace {

class FileCommandsTest : public DocumentTest {
  protected:
    void SetUp() override {
        DocumentTest::SetUp();
        WriteBytes(Met(), NewMetBytes(SampleRecords(4)));
    }
    std::string Met() const { return folder / "clients.met"; }
};

} // namespace

TEST_F(FileCommandsTest, SaveAsNamesTheWindowAndALaterImportMakesNewAsk) {
    Import(Met());
    SaveAs(folder / "book.rbk");
    const auto saveDialogs = dialogs.Boxes(AppBox::Kind::FileDialog);
    ASSERT_EQ(saveDialogs.size(), 2u);
    const FileDialogOptions& save = saveDialogs[1].options;
    EXPECT_FALSE(save.openDialog);
    EXPECT_EQ(save.title, LoadResString(StringId::kSaveTitle));
    EXPECT_EQ(save.initialFileName, Joined(folder.Path(), "*.rbk"));
    EXPECT_EQ(save.defaultExtension, "*.rbk");
    EXPECT_EQ(save.filter, "Tallnox RatiobooksFile (*.rbk)|*.rbk|All Files (*.*)|*.*||");
    EXPECT_EQ(save.flags, DialogFlag::kPathMustExist | DialogFlag::kHideReadOnly);
    EXPECT_EQ(save.owner, PromptOwner::MainWindow);
    EXPECT_TRUE(IsNativeFile(folder / "book.rbk"));
    EXPECT_EQ(frame.title, std::string(kBaseTitle) + " - book.rbk");
    EXPECT_TRUE(State().isSaved);
    EXPECT_TRUE(Enabled(CommandId::kFileSave));
    EXPECT_EQ(frame.shown, 1);

    // Saved: New asks nothing.
    dialogs.Clear();
    Run(CommandId::kFileNew);
    EXPECT_TRUE(dialogs.Boxes(AppBox::Kind::Question).empty());

    Import(Met());
    dialogs.Clear();
    dialogs.AnswerNo();
    Run(CommandId::kFileNew);
    const auto questions = dialogs.Boxes(AppBox::Kind::Question);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, kUnsaved);
    EXPECT_EQ(questions[0].question, Question::SaveChanges);
    EXPECT_EQ(questions[0].caption, kBaseTitle);
    EXPECT_EQ(questions[0].owner, PromptOwner::MainWindow);
    EXPECT_EQ(frame.title, kBaseTitle);
    EXPECT_FALSE(State().hasData);
    EXPECT_FALSE(State().hasFileName);
    for (const StatCounter& counter : StatCounters())
        EXPECT_EQ(State().stats.*counter.member, 0u) << counter.key;
    EXPECT_FALSE(Enabled(CommandId::kFileSave));
    EXPECT_FALSE(Enabled(CommandId::kFileSaveAs));
}

TEST_F(FileCommandsTest, OpenShowsTheFileInTheTitleAndSaveWritesItBack) {
    Import(Met());
    SaveAs(folder / "credits.rbk");
    Run(CommandId::kFileNew);
    ASSERT_EQ(frame.title, kBaseTitle);

    dialogs.Clear();
    dialogs.ChooseFile(folder / "credits.rbk");
    Run(CommandId::kFileOpen);
    const auto opened = dialogs.Boxes(AppBox::Kind::FileDialog);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].options.openDialog);
    EXPECT_TRUE(opened[0].options.flags & DialogFlag::kFileMustExist);
    EXPECT_TRUE(opened[0].options.flags & DialogFlag::kPathMustExist);
    EXPECT_EQ(opened[0].caption, LoadResString(StringId::kOpenTitle));
    EXPECT_EQ(opened[0].options.initialFileName, folder / "credits.rbk");
    EXPECT_EQ(frame.title, std::string(kBaseTitle) + " - credits.rbk");
    EXPECT_EQ(Value(&S::clientCount), "4");
    EXPECT_EQ(Value(&S::importTotal), "0");
    EXPECT_TRUE(State().hasFileName);
    EXPECT_FALSE(State().isSaved);
    EXPECT_TRUE(Enabled(CommandId::kFileSave));

    std::filesystem::remove(folder / "credits.rbk");
    Run(CommandId::kFileSave);
    EXPECT_TRUE(IsNativeFile(folder / "credits.rbk"));
    EXPECT_TRUE(State().isSaved);

    // A loaded file counts as unsaved until saved, so New asks.
    dialogs.Clear();
    Run(CommandId::kFileOpen); // cancelled: nothing changes
    dialogs.Clear();
    dialogs.ChooseFile(folder / "credits.rbk");
    Run(CommandId::kFileOpen);
    dialogs.Clear();
    Run(CommandId::kFileNew);
    EXPECT_EQ(dialogs.Boxes(AppBox::Kind::Question).size(), 1u);
}

TEST_F(FileCommandsTest, OpenAskedToSaveFirstWithBothDialogsCancelledChangesNothing) {
    Import(Met());
    dialogs.Clear();
    dialogs.AnswerYes();
    dialogs.CancelFile(); // the save dialog
    dialogs.CancelFile(); // the open dialog
    Run(CommandId::kFileOpen);
    ASSERT_EQ(dialogs.boxes.size(), 3u);
    EXPECT_EQ(dialogs.boxes[0].kind, AppBox::Kind::Question);
    EXPECT_EQ(dialogs.boxes[1].caption, LoadResString(StringId::kSaveTitle));
    EXPECT_EQ(dialogs.boxes[2].caption, LoadResString(StringId::kOpenTitle));
    EXPECT_TRUE(State().hasData);
    EXPECT_FALSE(State().isSaved);
    EXPECT_EQ(Value(&S::clientCount), "4");
    EXPECT_EQ(frame.title, kBaseTitle);
    EXPECT_EQ(frame.shown, 1) << "the cancelled Save As still shows the window";
}

TEST_F(FileCommandsTest, NewAskedToSaveFirstWithTheDialogCancelledStillEmptiesTheStore) {
    Import(Met());
    dialogs.AnswerYes();
    dialogs.CancelFile();
    Run(CommandId::kFileNew);
    EXPECT_FALSE(State().hasData);
    EXPECT_EQ(document.store.GetCount(), 0u);
    EXPECT_EQ(Value(&S::clientCount), "0");
}

TEST_F(FileCommandsTest, WrongSignatureEmptiesTheStoreAndSaveKeepsWritingTheTitledFile) {
    Import(Met());
    SaveAs(folder / "good.rbk");
    std::vector<u8> bad(24 + 123, 0x41);
    WriteBytes(folder / "bad.rbk", bad);

    dialogs.Clear();
    dialogs.ChooseFile(folder / "bad.rbk");
    Run(CommandId::kFileOpen);
    const auto warnings = dialogs.Boxes(AppBox::Kind::Message);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text, "Not a valid Tallnox RBK file");
    EXPECT_EQ(warnings[0].caption, "File Error");
    EXPECT_EQ(warnings[0].icon, BoxIcon::Warning);
    EXPECT_EQ(document.store.GetCount(), 0u);
    EXPECT_FALSE(State().hasData);
    EXPECT_EQ(frame.title, std::string(kBaseTitle) + " - good.rbk");
    EXPECT_FALSE(Enabled(CommandId::kFileSave));

    // A failed Save As does not move the target either.
    Import(Met());
    SaveAs(folder / "missing-folder/other.rbk");
    EXPECT_FALSE(State().isSaved);
    EXPECT_EQ(frame.title, std::string(kBaseTitle) + " - good.rbk");

    // The next dialog starts from the last path chosen, but Save writes the file the title names.
    ASSERT_TRUE(Enabled(CommandId::kFileSave));
    std::filesystem::remove(folder / "good.rbk");
    Run(CommandId::kFileSave);
    EXPECT_TRUE(State().isSaved);
    EXPECT_TRUE(IsNativeFile(folder / "good.rbk"));
    EXPECT_EQ(ReadBytes(folder / "bad.rbk"), bad);
    EXPECT_FALSE(std::filesystem::exists(folder / "missing-folder/other.rbk"));
    EXPECT_EQ(document.nativeFilePath, folder / "missing-folder/other.rbk");
}

TEST_F(FileCommandsTest, SaveAsToAnExistingFileReplacesItWithoutAsking) {
    WriteBytes(folder / "old.rbk", {1, 2, 3});
    Import(Met());
    dialogs.Clear();
    SaveAs(folder / "old.rbk");
    EXPECT_TRUE(dialogs.Boxes(AppBox::Kind::Question).empty());
    EXPECT_TRUE(IsNativeFile(folder / "old.rbk"));
}
