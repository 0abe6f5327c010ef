#pragma once
// The application object: the document, the working paths, the main window, and the commands
// that belong to the application rather than to the window (About, Exit).

#include "AppState.h"
#include "CreditFiles.h"
#include "CreditStore.h"
#include "ShellPrompts.h"

#include <memory>
#include <string>

class CMainFrame;
class IShellDialogs;

// The folders the file dialogs start from, computed once at start-up.
struct WorkingPaths {
    std::string startDirectory; // the current directory at start-up
    std::string dataDirectory;  // startDirectory, plus "/config" when that folder exists
    std::string nativeFilePath; // dataDirectory + "/*.rbk"
};

// Paths are joined by plain concatenation: started in "/", the native pattern is "//*.rbk".
WorkingPaths MakeWorkingPaths(const std::string& startDirectory);

// The process's current directory, however long; "." when the system cannot tell.
std::string CurrentDirectory();

class CCreditApp {
  public:
    explicit CCreditApp(IShellDialogs& dialogs);
    ~CCreditApp();
    CCreditApp(const CCreditApp&) = delete;
    CCreditApp& operator=(const CCreditApp&) = delete;

    // Start-up in the current directory, or in the given one. False when the main window could
    // not be created.
    bool InitInstance();
    bool InitInstance(const std::string& startDirectory);

    void SetupPaths(const std::string& currentDirectory);

    void ResetStats(bool alsoFileCounters) { appState.ResetStats(alsoFileCounters); }
    void RefreshInfoView() { appState.RefreshInfoView(); }

    // The application's own commands; true when `commandId` is one of them.
    bool OnCmdMsg(unsigned commandId);
    void OnAppAbout();
    void OnAppExit();

    CMainFrame* MainWindow() const { return mainWnd_.get(); }
    IShellDialogs& Dialogs() const { return dialogs_; }

    // Declared in this order: the store refers to the state, the files to store and prompts.
    CAppState appState;
    CCreditStore store;
    CShellPrompts prompts;
    CCreditFiles files;

    std::string startDirectory;
    std::string dataDirectory;
    // Where the Open and Save As dialogs start: the last path chosen in either.
    std::string nativeFilePath;
    // The file that Save writes to: the one last opened or saved successfully, which is the
    // file the window title names. A failed Open or Save As does not change it.
    std::string savedFilePath;

  private:
    IShellDialogs& dialogs_;
    std::unique_ptr<CMainFrame> mainWnd_; // last, so it goes before the document it shows
};
