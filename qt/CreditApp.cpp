/*
 * Starts the program: names the application, gives the document its directory and fresh counters,
 * then builds the main window on that document, attaches it and shows it.
 */
#include "CreditApp.h"

#include "MainFrame.h"
#include "ProgramIcon.h"
#include "StringTable.h"

#include <QApplication>

CCreditApp::CCreditApp(IAppDialogs& dialogs, const IPeerAwareness& peers)
    : document(dialogs, peers) {}

CCreditApp::~CCreditApp() {
    // The window goes before the document does, so the document must let go of its pointer first.
    document.AttachFrame(nullptr);
}

bool CCreditApp::InitInstance() {
    return InitInstance(CurrentDirectory());
}

bool CCreditApp::InitInstance(const std::string& directory) {
    QApplication::setApplicationName(QString::fromLocal8Bit(LoadResString(StringId::kAppName)));
    QApplication::setWindowIcon(ProgramIcon());

    document.SetupPaths(directory);
    document.ResetStats(true); // no refresh: there is no window yet

    mainWnd_ = std::make_unique<CMainFrame>(document);
    if (!mainWnd_->Create()) {
        mainWnd_.reset();
        return false;
    }
    document.AttachFrame(mainWnd_.get());
    mainWnd_->show();
    return true;
}
