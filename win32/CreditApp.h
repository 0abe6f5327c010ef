#pragma once
// The application object of the Windows program: the document, the main window, and the
// message loop. The boxes and dialogs come in from outside, so tests can script them.

#include "CreditDocument.h"
#include "MainFrame.h"

#include <memory>
#include <string>
#include <windows.h>

class CCreditApp {
  public:
    // The exports learn about eMule and aMule from `peers`: the system's unless a test sets them.
    CCreditApp(HINSTANCE instance, IAppDialogs& dialogs,
               const IPeerAwareness& peers = SystemPeers());
    ~CCreditApp();
    CCreditApp(const CCreditApp&) = delete;
    CCreditApp& operator=(const CCreditApp&) = delete;

    // Start-up in `startDirectory`: common controls, working paths, counters reset, the main
    // window created. False when the main window could not be created. The window is shown
    // only by Show, so tests can keep it hidden.
    bool InitInstance(const std::string& startDirectory);
    // Shows the window as SW_SHOW does, in its own size, whatever the program was started with
    // (`showCommand`, from WinMain), unless that is SW_HIDE.
    void Show(int showCommand);

    // The message loop, until the main window is destroyed; the exit code.
    int Run();

    CMainFrame* MainWindow() const { return mainWnd_.get(); }
    HWND MainWindowHandle() const { return mainWnd_ ? mainWnd_->Handle() : nullptr; }

    CCreditDocument document;

  private:
    HINSTANCE instance_;
    std::unique_ptr<CMainFrame> mainWnd_; // last, so it goes before the document it shows
};
