#include "CreditApp.h"

#include <commctrl.h>

CCreditApp::CCreditApp(HINSTANCE instance, IAppDialogs& dialogs, const IPeerAwareness& peers)
    : document(dialogs, peers), instance_(instance) {}

CCreditApp::~CCreditApp() = default;

bool CCreditApp::InitInstance(const std::string& startDirectory) {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES;
    InitCommonControlsEx(&controls);

    document.SetupPaths(startDirectory);
    document.ResetStats(true); // no refresh: there is no window yet

    mainWnd_ = std::make_unique<CMainFrame>(document, instance_);
    if (!mainWnd_->Create()) {
        mainWnd_.reset();
        return false;
    }
    return true;
}

void CCreditApp::Show(int showCommand) {
    if (!mainWnd_)
        return;
    mainWnd_->quitOnDestroy = true;
    // Shown as it is, whatever its shortcut asks for: a window of fixed size is never maximised.
    // The first ShowWindow of a program may take the shortcut's wish from its start-up
    // information instead of the value passed, so a window that still comes up maximised is
    // given back its own size.
    if (showCommand == SW_HIDE)
        return;
    ShowWindow(mainWnd_->Handle(), SW_SHOW);
    if (IsZoomed(mainWnd_->Handle()))
        ShowWindow(mainWnd_->Handle(), SW_RESTORE);
    UpdateWindow(mainWnd_->Handle());
}

int CCreditApp::Run() {
    MSG message{};
    BOOL result = 0;
    while ((result = GetMessageW(&message, nullptr, 0, 0)) > 0) {
        if (mainWnd_ && mainWnd_->PreTranslateMessage(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return result < 0 ? 1 : static_cast<int>(message.wParam);
}
