#pragma once
// The Qt application object: the document and the main window that shows it. The boxes and
// dialogs come in from outside, so tests can script them.

#include "CreditDocument.h"

#include <memory>
#include <string>

class CMainFrame;

class CCreditApp {
  public:
    // The exports learn about eMule and aMule from `peers`: the system's unless a test sets them.
    explicit CCreditApp(IAppDialogs& dialogs, const IPeerAwareness& peers = SystemPeers());
    ~CCreditApp();
    CCreditApp(const CCreditApp&) = delete;
    CCreditApp& operator=(const CCreditApp&) = delete;

    // Start-up in the current directory, or in the given one. False when the main window could
    // not be created.
    bool InitInstance();
    bool InitInstance(const std::string& startDirectory);

    void ResetStats(bool alsoFileCounters) { document.ResetStats(alsoFileCounters); }
    void RefreshInfoView() { document.RefreshInfoView(); }

    CMainFrame* MainWindow() const { return mainWnd_.get(); }

    CCreditDocument document;
    // The document's state and store, as the tests and benchmarks that drive the window read
    // them.
    CAppState& appState = document.app;
    CCreditStore& store = document.store;

  private:
    std::unique_ptr<CMainFrame> mainWnd_; // last, so it goes before the document it shows
};
