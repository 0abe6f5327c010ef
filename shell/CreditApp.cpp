/*
 * Starts the application and answers the commands that belong to it rather than to the window.
 * InitInstance sets the program's name and icon, derives the working paths and resets the
 * counters, and only then builds the frame, which shows those counters. The frame later passes on
 * the commands it has no handler for, and OnCmdMsg opens the About box or closes the window.
 */
#include "CreditApp.h"

#include "AboutBox.h"
#include "CommandIds.h"
#include "MainFrame.h"
#include "ShellDialogs.h"
#include "Pictures.h"
#include "StringTable.h"

#include <QApplication>
#include <QIcon>
#include <filesystem>
#include <sys/stat.h>

namespace {

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

WorkingPaths MakeWorkingPaths(const std::string& startDirectory) {
    WorkingPaths paths;
    paths.startDirectory = startDirectory;
    paths.dataDirectory = startDirectory;
    if (IsDirectory(startDirectory + "/config"))
        paths.dataDirectory += "/config";
    paths.nativeFilePath = paths.dataDirectory + "/*.rbk";
    return paths;
}

std::string CurrentDirectory() {
    // The full path, with no fixed-size buffer to outgrow.
    std::error_code error;
    // Given an error code, current_path reports a failure there instead of throwing, for example
    // when the directory has been deleted.
    const auto current = std::filesystem::current_path(error);
    if (error || current.empty())
        return ".";
    return current.string();
}

// The lambda reads mainWnd_ at each call, because prompts is built long before the window and must
// see it once it exists.
CCreditApp::CCreditApp(IShellDialogs& dialogs)
    : store(appState), prompts(dialogs, [this]() -> QWidget* { return mainWnd_.get(); }),
      files(store, prompts), dialogs_(dialogs) {}

// Defined here because the header only declares CMainFrame, and unique_ptr needs the complete type
// to delete it.
CCreditApp::~CCreditApp() = default;

bool CCreditApp::InitInstance() {
    return InitInstance(CurrentDirectory());
}

bool CCreditApp::InitInstance(const std::string& directory) {
    QApplication::setApplicationName(QString::fromLocal8Bit(LoadResString(StringId::kAppName)));
    QApplication::setWindowIcon(QIcon(QString::fromLatin1(kIconResource)));

    SetupPaths(directory);
    ResetStats(true); // no refresh: there is no window yet

    mainWnd_ = std::make_unique<CMainFrame>(*this);
    if (!mainWnd_->Create()) {
        // Dropping the frame makes MainWindow() return null again.
        mainWnd_.reset();
        return false;
    }
    mainWnd_->show();
    return true;
}

void CCreditApp::SetupPaths(const std::string& currentDirectory) {
    appState.hasData = false;
    appState.isSaved = false;
    appState.hasFileName = false;
    const WorkingPaths paths = MakeWorkingPaths(currentDirectory);
    startDirectory = paths.startDirectory;
    dataDirectory = paths.dataDirectory;
    nativeFilePath = paths.nativeFilePath;
    savedFilePath.clear();
}

bool CCreditApp::OnCmdMsg(unsigned commandId) {
    switch (commandId) {
    case CommandId::kAppAbout:
    case CommandId::kLogo:
        OnAppAbout();
        return true;
    case CommandId::kAppExit:
        OnAppExit();
        return true;
    default:
        return false;
    }
}

void CCreditApp::OnAppAbout() {
    CAboutBox about(mainWnd_.get());
    dialogs_.RunModal(about);
}

// Closes without asking about unsaved data.
void CCreditApp::OnAppExit() {
    if (mainWnd_)
        mainWnd_->close();
}
