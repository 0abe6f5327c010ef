/*
 * Starts the program anew for each window test with scripted dialogs and peers, and drives it by
 * command id. Import and SaveAs queue the user's answers before they run the command, because the
 * command asks for them while it runs.
 */
#include "ShellFixture.h"

#include "ByteFile.h"

#include <QApplication>
#include <QMenu>
#include <QTest>

void ShellTest::SetUp() {
    Start();
}

void ShellTest::TearDown() {
    app.reset();
    FileFaults::DisarmAll();
}

void ShellTest::Start(const std::string& directory) {
    // A test may call this again after SetUp, so the old program goes before its dialogs are
    // cleared and `frame` is set anew.
    app.reset();
    dialogs.Clear();
    app = std::make_unique<CCreditApp>(dialogs, peers);
    ASSERT_TRUE(app->InitInstance(directory.empty() ? folder.Path() : directory));
    frame = app->MainWindow();
    ASSERT_NE(frame, nullptr);
}

void ShellTest::Import(const std::string& path, bool alsoTrusted) {
    dialogs.ChooseFile(path);
    dialogs.AnswerYes();
    if (alsoTrusted)
        dialogs.AnswerYes();
    frame->RunCommand(CommandId::kImportFile);
}

void ShellTest::SaveAs(const std::string& path) {
    dialogs.ChooseFile(path);
    frame->RunCommand(CommandId::kFileSaveAs);
}

bool ShellTest::Enabled(unsigned commandId) {
    // The loop stops at the first index without a menu.
    for (int i = 0; QMenu* menu = frame->Menu(i); ++i)
        emit menu->aboutToShow();
    QAction* action = frame->CommandAction(commandId);
    EXPECT_NE(action, nullptr) << commandId;
    return action != nullptr && action->isEnabled();
}

void ShellTest::Activate() {
    frame->activateWindow();
    QApplication::setActiveWindow(frame);
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    frame->infoView->listCtrl->setFocus();
}
