#include "Win32Dialogs.h"

#include "ResourceIds.h"
#include "WindowsText.h"

#include <algorithm>

namespace {

struct AboutData {
    AboutText text;
    const std::function<void(HWND)>* onShown;
};

// Centred on the owner (on the screen without one), then kept inside the screen's work area.
void CentreOn(HWND dialog, HWND owner) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(owner != nullptr ? owner : dialog, MONITOR_DEFAULTTOPRIMARY),
                    &monitor);
    RECT around = monitor.rcWork;
    if (owner != nullptr)
        GetWindowRect(owner, &around);
    PlaceCentred(dialog, monitor.rcWork, around);
}

INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        const auto* data = reinterpret_cast<const AboutData*>(lParam);
        SetWindowTextW(dialog, Widen(data->text.caption).c_str());
        SetDlgItemTextW(dialog, IDC_ABOUT_VERSION, Widen(data->text.versionLine).c_str());
        SetDlgItemTextW(dialog, IDC_ABOUT_NOTICE, Widen(data->text.notice).c_str());
        CentreOn(dialog, GetWindow(dialog, GW_OWNER));
        if (data->onShown != nullptr && *data->onShown)
            PostMessageW(dialog, WM_APP, 0, reinterpret_cast<LPARAM>(data->onShown));
        return TRUE;
    }
    case WM_APP: // shown and running its own loop now
        (*reinterpret_cast<const std::function<void(HWND)>*>(lParam))(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

} // namespace

UINT MessageBoxIconStyle(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::Question:
        return MB_ICONQUESTION;
    case BoxIcon::Critical:
        return MB_ICONERROR;
    case BoxIcon::Information:
        return MB_ICONINFORMATION;
    case BoxIcon::Warning:
        break;
    }
    return MB_ICONWARNING;
}

HWND CWin32Dialogs::OwnerWindow(PromptOwner owner) const {
    return owner == PromptOwner::MainWindow && mainWindow_ ? mainWindow_() : nullptr;
}

// A box takes the activation with it when it closes, and a box of its own gives it to no window:
// the main window's caption would stay grey and its keys dead until it is clicked.
void CWin32Dialogs::ReactivateMainWindow() const {
    HWND main = mainWindow_ ? mainWindow_() : nullptr;
    if (main != nullptr && IsWindowVisible(main) && IsWindowEnabled(main))
        SetForegroundWindow(main);
}

void CWin32Dialogs::ShowMessage(PromptOwner owner, const std::string& text,
                                const std::string& caption, BoxIcon icon) {
    HWND window = OwnerWindow(owner);
    // A box of its own still blocks the program's window until it is answered.
    const UINT modality = window != nullptr ? MB_APPLMODAL : MB_TASKMODAL;
    MessageBoxW(window, Widen(text).c_str(), Widen(caption).c_str(),
                MB_OK | MessageBoxIconStyle(icon) | modality);
    ReactivateMainWindow();
}

bool CWin32Dialogs::AskYesNo(PromptOwner owner, Question question, const std::string& text,
                             const std::string& caption) {
    HWND window = OwnerWindow(owner);
    const UINT modality = window != nullptr ? MB_APPLMODAL : MB_TASKMODAL;
    // No, the second button, is what Enter presses where Yes may cost a file.
    const UINT defaultButton = NoIsDefault(question) ? MB_DEFBUTTON2 : MB_DEFBUTTON1;
    const int answer = MessageBoxW(window, Widen(text).c_str(), Widen(caption).c_str(),
                                   MB_YESNO | MB_ICONQUESTION | modality | defaultButton);
    ReactivateMainWindow();
    return answer == IDYES;
}

std::optional<ChosenFile> CWin32Dialogs::ChooseFile(const FileDialogOptions& options) {
    return CFileDialogWin32::Run(options, OwnerWindow(options.owner), onDialogShown,
                                 FindPeerFolders());
}

void CWin32Dialogs::ShowAbout(PromptOwner owner) {
    RunAboutBox(resources_, OwnerWindow(owner), onDialogShown);
}

void CWin32Dialogs::BeginBusy() {
    HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    if (busyDepth_++ == 0)
        cursorBeforeBusy_ = SetCursor(wait);
    else
        SetCursor(wait);
}

void CWin32Dialogs::EndBusy() {
    if (busyDepth_ == 0)
        return;
    if (--busyDepth_ == 0)
        SetCursor(cursorBeforeBusy_ != nullptr ? cursorBeforeBusy_
                                               : LoadCursorW(nullptr, IDC_ARROW));
}

void RunAboutBox(HINSTANCE resources, HWND owner, const std::function<void(HWND)>& onShown) {
    AboutData data{AboutBoxText(), &onShown};
    DialogBoxParamW(resources, MAKEINTRESOURCEW(IDD_ABOUTBOX), owner, AboutProc,
                    reinterpret_cast<LPARAM>(&data));
}
