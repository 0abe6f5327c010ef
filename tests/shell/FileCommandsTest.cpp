// New, Open, Save and Save As, as the user meets them.

#include "CommandIds.h"
#include "CreditFiles.h"
#include "ShellFixture.h"

#include <QTest>
#include <filesystem>

namespace {

// Runs the file commands through the main window with scripted dialogs, then checks the boxes
// shown, the title, the application state, the report and the bytes on disk. Tests get their data
// by importing clients.met, which SetUp fills with four sample records. Answers have to be queued
// before the command that asks for them. The recorded boxes pile up until dialogs.Clear(), so a
// test clears them before the step whose boxes it counts.
class FileCommandsTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        WriteBytes(folder / "clients.met", NewMetBytes(SampleRecords(4)));
    }
    std::string Met() const { return folder / "clients.met"; }
};

// Looks at the signature only; it says nothing about the records that follow.
bool IsNativeFile(const std::string& path) {
    const auto bytes = ReadBytes(path);
    return HasNativeSignature(bytes.data(), bytes.size());
}

} // namespace

TEST_F(FileCommandsTest, SaveAsNamesTheWindowAndALaterImportMakesNewAsk) {
    Import(Met());
    SaveAs(folder / "book"); // typed without an extension
    const auto saveDialogs = Boxes(ShellBox::Kind::FileDialog);
    // The import showed a file dialog too, so entry 0 belongs to it and entry 1 to Save As.
    ASSERT_EQ(saveDialogs.size(), 2u);
    EXPECT_FALSE(saveDialogs[1].request.openDialog);
    EXPECT_EQ(saveDialogs[1].caption, "Save a Tallnox RatiobookFile");
    EXPECT_EQ(saveDialogs[1].request.initialFileName, folder.Path() + "/*.rbk");
    EXPECT_FALSE(saveDialogs[1].request.overwritePrompt);
    // The missing extension is added: "book" is written as "book.rbk", and the title shows the
    // completed name.
    EXPECT_TRUE(IsNativeFile(folder / "book.rbk"));
    EXPECT_EQ(Title(), std::string(kBaseTitle) + " - book.rbk");
    EXPECT_TRUE(app->appState.isSaved);
    EXPECT_TRUE(Enabled(CommandId::kFileSave));
    EXPECT_TRUE(frame->isVisible());

    // Saved: New asks nothing.
    dialogs.Clear();
    frame->RunCommand(CommandId::kFileNew);
    EXPECT_TRUE(Boxes(ShellBox::Kind::Question).empty());

    // New has emptied the store, so this import provides fresh unsaved data and the next New has
    // something to ask about.
    Import(Met());
    dialogs.Clear();
    dialogs.AnswerNo();
    frame->RunCommand(CommandId::kFileNew);
    const auto questions = Boxes(ShellBox::Kind::Question);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, kUnsaved);
    EXPECT_EQ(questions[0].caption, kBaseTitle);
    EXPECT_EQ(questions[0].owner, frame);
    // Answering No lets New go on without saving: the records, the file name and the title's
    // suffix all go.
    EXPECT_EQ(Title(), kBaseTitle);
    EXPECT_FALSE(app->appState.hasData);
    EXPECT_FALSE(app->appState.hasFileName);
    for (int row : {2, 3, 4, 9, 10, 11, 12, 14, 15})
        EXPECT_EQ(Value(row).toStdString(), "0") << row;
    EXPECT_FALSE(Enabled(CommandId::kFileSave));
    EXPECT_FALSE(Enabled(CommandId::kFileSaveAs));
}

TEST_F(FileCommandsTest, OpenShowsTheFileInTheTitleAndSaveWritesItBack) {
    Import(Met());
    SaveAs(folder / "credits.rbk");
    // New takes the name out of the title, so the name seen later can only come from Open.
    frame->RunCommand(CommandId::kFileNew);
    ASSERT_EQ(Title(), kBaseTitle);

    dialogs.Clear();
    dialogs.ChooseFile(folder / "credits.rbk");
    frame->RunCommand(CommandId::kFileOpen);
    const auto opened = Boxes(ShellBox::Kind::FileDialog);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].request.openDialog);
    EXPECT_TRUE(opened[0].request.fileMustExist);
    EXPECT_EQ(opened[0].caption, "Open a Tallnox RatiobookFile");
    // New forgets the current file name but not the last path chosen, which the open dialog offers
    // again.
    EXPECT_EQ(opened[0].request.initialFileName, folder / "credits.rbk");
    EXPECT_EQ(Title(), std::string(kBaseTitle) + " - credits.rbk");
    EXPECT_EQ(Value(2).toStdString(), "4");
    EXPECT_EQ(Value(9).toStdString(), "0");
    EXPECT_TRUE(app->appState.hasFileName);
    // Opening a file sets its name but leaves isSaved false, even though the data matches the
    // disk.
    EXPECT_FALSE(app->appState.isSaved);
    EXPECT_TRUE(Enabled(CommandId::kFileSave));

    // With the file deleted, finding it again proves that Save wrote it, and to the opened path.
    std::filesystem::remove(folder / "credits.rbk");
    frame->RunCommand(CommandId::kFileSave);
    EXPECT_TRUE(IsNativeFile(folder / "credits.rbk"));
    EXPECT_TRUE(app->appState.isSaved);

    // A loaded file counts as unsaved until saved, so New asks.
    dialogs.Clear();
    frame->RunCommand(CommandId::kFileOpen); // cancelled: nothing changes
    dialogs.Clear();
    dialogs.ChooseFile(folder / "credits.rbk");
    frame->RunCommand(CommandId::kFileOpen);
    dialogs.Clear();
    frame->RunCommand(CommandId::kFileNew);
    // Only the last Open and New count here, as the boxes were cleared in between; the one
    // question comes from New.
    EXPECT_EQ(Boxes(ShellBox::Kind::Question).size(), 1u);
}

TEST_F(FileCommandsTest, OpenAskedToSaveFirstWithBothDialogsCancelledChangesNothing) {
    Import(Met());
    dialogs.Clear();
    dialogs.AnswerYes();
    dialogs.CancelFile(); // the save dialog
    dialogs.CancelFile(); // the open dialog
    frame->RunCommand(CommandId::kFileOpen);
    // Cancelling the save dialog does not stop Open: the question, the save dialog and the open
    // dialog appear in that order. The records are still there afterwards because no file was
    // chosen to replace them.
    ASSERT_EQ(dialogs.boxes.size(), 3u);
    EXPECT_EQ(dialogs.boxes[0].kind, ShellBox::Kind::Question);
    EXPECT_EQ(dialogs.boxes[1].caption, "Save a Tallnox RatiobookFile");
    EXPECT_EQ(dialogs.boxes[2].caption, "Open a Tallnox RatiobookFile");
    EXPECT_TRUE(app->appState.hasData);
    EXPECT_FALSE(app->appState.isSaved);
    EXPECT_EQ(Value(2).toStdString(), "4");
    EXPECT_EQ(Title(), kBaseTitle);
}

TEST_F(FileCommandsTest, NewAskedToSaveFirstWithTheDialogCancelledStillEmptiesTheStore) {
    Import(Met());
    dialogs.AnswerYes();
    dialogs.CancelFile();
    frame->RunCommand(CommandId::kFileNew);
    // Cancelling the save dialog does not stop New either, so the four unsaved records are dropped
    // and row 2 falls from 4 to 0.
    EXPECT_FALSE(app->appState.hasData);
    EXPECT_EQ(app->store.GetCount(), 0u);
    EXPECT_EQ(Value(2).toStdString(), "0");
}

TEST_F(FileCommandsTest, WrongSignatureEmptiesTheStoreAndSaveKeepsWritingTheTitledFile) {
    Import(Met());
    SaveAs(folder / "good.rbk");
    // 147 equal bytes carry no native signature. The vector is kept so that the file can be
    // compared with it at the end.
    std::vector<u8> bad(24 + 123, 0x41);
    WriteBytes(folder / "bad.rbk", bad);

    dialogs.Clear();
    dialogs.ChooseFile(folder / "bad.rbk");
    frame->RunCommand(CommandId::kFileOpen);
    const auto warnings = Boxes(ShellBox::Kind::Message);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text, "Not a valid Tallnox RBK file");
    EXPECT_EQ(warnings[0].caption, "File Error");
    EXPECT_EQ(warnings[0].icon, BoxIcon::Warning);
    // The failed open has already discarded the four records, yet the title keeps the earlier
    // name. Save is greyed because there is no data, not because the name is lost.
    EXPECT_EQ(app->store.GetCount(), 0u);
    EXPECT_FALSE(app->appState.hasData);
    EXPECT_EQ(Title(), std::string(kBaseTitle) + " - good.rbk");
    EXPECT_FALSE(Enabled(CommandId::kFileSave));

    // A failed Save As does not move the target either.
    Import(Met());
    // The folder does not exist, so the write fails after the path has been chosen.
    SaveAs(folder / "missing-folder/other.rbk");
    EXPECT_FALSE(app->appState.isSaved);
    EXPECT_EQ(Title(), std::string(kBaseTitle) + " - good.rbk");

    // The next dialog starts from the last path chosen, but Save writes the file the title names.
    ASSERT_TRUE(Enabled(CommandId::kFileSave));
    // Data is back and the name good.rbk was kept, so Save is enabled; deleting the file first
    // shows which path it writes.
    std::filesystem::remove(folder / "good.rbk");
    frame->RunCommand(CommandId::kFileSave);
    EXPECT_TRUE(app->appState.isSaved);
    EXPECT_TRUE(IsNativeFile(folder / "good.rbk"));
    EXPECT_EQ(ReadBytes(folder / "bad.rbk"), bad);
    EXPECT_FALSE(FileExists(folder / "missing-folder/other.rbk"));
    // The path offered by the next dialog is held apart from the file Save writes: here it is the
    // failed Save As path, while Save went to good.rbk.
    EXPECT_EQ(app->nativeFilePath, folder / "missing-folder/other.rbk");
}

TEST_F(FileCommandsTest, SaveAsToAnExistingFileReplacesItWithoutAsking) {
    // Three bytes that are not a native file, so a valid signature afterwards shows that the
    // content was replaced.
    WriteBytes(folder / "old.rbk", {1, 2, 3});
    Import(Met());
    dialogs.Clear();
    SaveAs(folder / "old.rbk");
    EXPECT_TRUE(Boxes(ShellBox::Kind::Question).empty());
    EXPECT_TRUE(IsNativeFile(folder / "old.rbk"));
}

TEST_F(FileCommandsTest, CtrlSDoesNothingWhileSaveIsDisabledAndSavesOnceEnabled) {
    // Qt matches shortcuts only in the active window, so the window is activated before keys are
    // sent.
    Activate();
    Import(Met()); // data, but no file name yet
    dialogs.Clear();
    QTest::keyClick(frame->infoView->listCtrl, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_FALSE(app->appState.isSaved);

    SaveAs(folder / "keys.rbk");
    std::filesystem::remove(folder / "keys.rbk");
    // Importing again makes the data unsaved but keeps the name keys.rbk, so Ctrl+S can write
    // without a dialog.
    Import(Met());
    QTest::keyClick(frame->infoView->listCtrl, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(IsNativeFile(folder / "keys.rbk"));
    EXPECT_TRUE(app->appState.isSaved);
}

TEST_F(FileCommandsTest, F6DoesNothingAndCtrlXExitsWithoutAskingAboutUnsavedData) {
    Activate();
    Import(Met());
    dialogs.Clear();
    // F6 and Shift+F6 are both tried with unsaved data present, so a command run by mistake would
    // have something to ask about.
    QTest::keyClick(frame->infoView->listCtrl, Qt::Key_F6);
    QTest::keyClick(frame->infoView->listCtrl, Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(frame->isVisible());

    QTest::keyClick(frame->infoView->listCtrl, Qt::Key_X, Qt::ControlModifier);
    EXPECT_FALSE(frame->isVisible());
    // No question appears although the import was never saved: Ctrl+X closes the window and drops
    // the records.
    EXPECT_TRUE(dialogs.boxes.empty());
}
