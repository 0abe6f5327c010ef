// The file commands through the real window: the window title, the menus, the shortcut keys and
// the close box. Their flows are the application tests', the real dialogs QtDialogsTest's.

#include "StringTable.h"
#include "ShellFixture.h"

#include <QTest>
#include <filesystem>

namespace {

// Puts a file of four records in the test's folder before each test. The tests import it through
// Met() whenever they need unsaved data, and again after a save to make the collection unsaved
// once more.
class FileCommandsTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        WriteBytes(Met(), NewMetBytes(SampleRecords(4)));
    }
    std::string Met() const { return folder / "clients.met"; }
};

} // namespace

TEST_F(FileCommandsTest, SaveAsNamesTheWindowAndNewAsksOwnedByIt) {
    Import(Met());
    SaveAs(folder / "book.rbk");
    const auto saveDialogs = dialogs.Boxes(AppBox::Kind::FileDialog);
    // The import's own file dialog is the first of the two, so the one for saving is at index 1.
    ASSERT_EQ(saveDialogs.size(), 2u);
    EXPECT_FALSE(saveDialogs[1].options.openDialog);
    EXPECT_EQ(saveDialogs[1].caption, LoadResString(StringId::kSaveTitle));
    EXPECT_EQ(saveDialogs[1].options.defaultExtension, "*.rbk");
    EXPECT_EQ(saveDialogs[1].owner, PromptOwner::MainWindow);
    EXPECT_TRUE(IsNativeFile(folder / "book.rbk"));
    EXPECT_EQ(Title(), std::string(kBaseTitle) + " - book.rbk");
    EXPECT_TRUE(Enabled(CommandId::kFileSave));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->isEnabled());

    // Importing again after the save leaves changes that are not in book.rbk, which is what makes
    // New ask.
    Import(Met());
    dialogs.Clear();
    // No means to go on without saving: the collection is emptied, the title loses the file name,
    // and both Save and Save As are disabled.
    dialogs.AnswerNo();
    frame->RunCommand(CommandId::kFileNew);
    const auto questions = dialogs.Boxes(AppBox::Kind::Question);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, kUnsaved);
    EXPECT_EQ(questions[0].caption, kBaseTitle);
    EXPECT_EQ(questions[0].owner, PromptOwner::MainWindow);
    EXPECT_EQ(Title(), kBaseTitle);
    EXPECT_EQ(Value(&CreditStats::clientCount).toStdString(), "0");
    EXPECT_FALSE(Enabled(CommandId::kFileSave));
    EXPECT_FALSE(Enabled(CommandId::kFileSaveAs));
}

TEST_F(FileCommandsTest, OpenShowsTheFileInTheTitleAndTheReport) {
    Import(Met());
    SaveAs(folder / "credits.rbk");
    // The book has just been saved, so no answer is set for New.
    frame->RunCommand(CommandId::kFileNew);
    ASSERT_EQ(Title(), kBaseTitle);

    dialogs.Clear();
    dialogs.ChooseFile(folder / "credits.rbk");
    frame->RunCommand(CommandId::kFileOpen);
    const auto opened = dialogs.Boxes(AppBox::Kind::FileDialog);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].options.openDialog);
    EXPECT_TRUE(opened[0].options.flags & DialogFlag::kFileMustExist);
    // The dialog proposes the path of the last book, although New has already taken it out of the
    // title.
    EXPECT_EQ(opened[0].options.initialFileName, folder / "credits.rbk");
    EXPECT_EQ(Title(), std::string(kBaseTitle) + " - credits.rbk");
    EXPECT_EQ(Value(&CreditStats::clientCount).toStdString(), "4");
    // Four clients but an import count of 0: the records came from a book, and the import counters
    // describe imports.
    EXPECT_EQ(Value(&CreditStats::importTotal).toStdString(), "0");
    EXPECT_TRUE(Enabled(CommandId::kFileSave));
}

TEST_F(FileCommandsTest, CtrlSDoesNothingWhileSaveIsDisabledAndSavesOnceEnabled) {
    Activate();
    Import(Met()); // data, but no file name yet
    dialogs.Clear();
    // Save is disabled without a file name, and the key must respect that: no dialog opens and the
    // data stays unsaved.
    QTest::keyClick(frame->infoView->listCtrl, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_FALSE(app->appState.isSaved);

    SaveAs(folder / "keys.rbk");
    // The file is deleted so that its return can be the work of the key alone. The import after it
    // makes the collection unsaved again while the file name is kept.
    std::filesystem::remove(folder / "keys.rbk");
    Import(Met());
    QTest::keyClick(frame->infoView->listCtrl, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(IsNativeFile(folder / "keys.rbk"));
    EXPECT_TRUE(app->appState.isSaved);
}

TEST_F(FileCommandsTest, CtrlNAndCtrlOReachTheirCommands) {
    Activate();
    // A cancelled dialog is recorded all the same, so it is enough to show which command the key
    // has reached.
    dialogs.CancelFile();
    QTest::keyClick(frame->infoView->listCtrl, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(dialogs.Boxes(AppBox::Kind::FileDialog).size(), 1u);
    EXPECT_EQ(dialogs.Boxes(AppBox::Kind::FileDialog)[0].caption,
              LoadResString(StringId::kOpenTitle));

    Import(Met());
    dialogs.Clear();
    // The imported data is unsaved, so Ctrl+N asks first, and No lets it empty the collection.
    dialogs.AnswerNo();
    QTest::keyClick(frame->infoView->listCtrl, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(dialogs.Boxes(AppBox::Kind::Question).size(), 1u);
    EXPECT_FALSE(app->appState.hasData);
}

TEST_F(FileCommandsTest, F6DoesNothingAndCtrlXAsksAboutUnsavedDataBeforeItExits) {
    Activate();
    Import(Met());
    dialogs.Clear();
    // Tried with and without Shift; neither may open a box or close the window.
    QTest::keyClick(frame->infoView->listCtrl, Qt::Key_F6);
    QTest::keyClick(frame->infoView->listCtrl, Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(frame->isVisible());

    // No gives up the unsaved data, and the exit goes ahead: the window is gone after the one
    // question.
    dialogs.AnswerNo();
    QTest::keyClick(frame->infoView->listCtrl, Qt::Key_X, Qt::ControlModifier);
    const auto questions = dialogs.Boxes(AppBox::Kind::Question);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, kUnsaved);
    EXPECT_EQ(questions[0].owner, PromptOwner::MainWindow);
    EXPECT_FALSE(frame->isVisible());
}

// The close box (and Alt+F4, which the window system turns into the same request).
TEST_F(FileCommandsTest, TheCloseBoxAsksAndACancelledSaveKeepsTheWindowOpen) {
    Import(Met());
    dialogs.Clear();
    // Yes asks to save, but imported data has no file name yet, so a file dialog follows and is
    // cancelled. Nothing was saved, and the close has to be given up.
    dialogs.AnswerYes();
    dialogs.CancelFile();
    // close() returns false when the window has refused the close event.
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(frame->isVisible());
    ASSERT_EQ(dialogs.Boxes(AppBox::Kind::Question).size(), 1u);
    EXPECT_EQ(dialogs.Boxes(AppBox::Kind::Question)[0].text, kUnsaved);
    EXPECT_EQ(Value(&CreditStats::clientCount).toStdString(), "4");

    dialogs.Clear();
    // The same request answered with No closes the window without a file dialog.
    dialogs.AnswerNo();
    EXPECT_TRUE(frame->close());
    EXPECT_FALSE(frame->isVisible());
}
