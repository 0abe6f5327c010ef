#include "FileDialogWin32.h"

#include "WideText.h"

#include <algorithm>
#include <commdlg.h>
#include <vector>

namespace {

// Long enough for a long path (the program is long-path aware).
constexpr std::size_t kFileBufferSize = 32768;

struct HookData {
    HWND owner;
    const CFileDialogWin32::Observer* observer;
};

HMONITOR MonitorFor(HWND owner) {
    if (owner != nullptr)
        return MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY);
    return MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
}

void CentreOnScreen(HWND dialog, HWND owner) {
    RECT frame{};
    GetWindowRect(dialog, &frame);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFor(owner), &monitor))
        return;
    const POINT topLeft =
        CentredTopLeft(monitor.rcWork, SIZE{frame.right - frame.left, frame.bottom - frame.top});
    SetWindowPos(dialog, nullptr, topLeft.x, topLeft.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The hook's own window is an empty child of the dialog; the dialog is its parent. It is placed
// once the dialog has its final size, just before it is shown.
UINT_PTR CALLBACK PlacementHook(HWND hook, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const auto* request = reinterpret_cast<const OPENFILENAMEW*>(lParam);
        SetWindowLongPtrW(hook, GWLP_USERDATA, static_cast<LONG_PTR>(request->lCustData));
        return 0;
    }
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == CDN_INITDONE) {
        const auto* data =
            reinterpret_cast<const HookData*>(GetWindowLongPtrW(hook, GWLP_USERDATA));
        HWND dialog = GetParent(hook);
        if (data != nullptr) {
            CentreOnScreen(dialog, data->owner);
            if (data->observer != nullptr && *data->observer)
                (*data->observer)(dialog);
        }
    }
    return 0;
}

} // namespace

std::wstring SystemFilter(const std::string& filter) {
    std::wstring system = Widen(filter);
    std::replace(system.begin(), system.end(), L'|', L'\0');
    // The list ends with two zeros, also when the text lacks its closing bars.
    system.append(2, L'\0');
    return system;
}

std::wstring SystemDefaultExtension(const std::string& defaultExtension) {
    return Widen(PlainExtension(defaultExtension));
}

DWORD SystemDialogFlags(std::uint32_t programFlags) {
    // OFN_NOCHANGEDIR: the dialog must not move the process's current directory, which the
    // working paths were taken from. OFN_DONTADDTORECENT: the program keeps no traces of its
    // own, so a chosen file does not join the system's list of recent documents either.
    return static_cast<DWORD>(programFlags) | OFN_EXPLORER | OFN_ENABLEHOOK | OFN_NOCHANGEDIR |
           OFN_DONTADDTORECENT;
}

POINT CentredTopLeft(const RECT& workArea, SIZE size) {
    const auto place = [](LONG low, LONG high, LONG extent) {
        const LONG centred = low + (high - low - extent) / 2;
        return std::max(low, std::min(centred, high - extent));
    };
    return {place(workArea.left, workArea.right, size.cx),
            place(workArea.top, workArea.bottom, size.cy)};
}

std::optional<ChosenFile> CFileDialogWin32::Run(const FileDialogOptions& options, HWND owner,
                                                const Observer& observer) {
    const std::wstring filter = SystemFilter(options.filter);
    const std::wstring title = Widen(options.title);
    const std::wstring extension = SystemDefaultExtension(options.defaultExtension);
    // The initial name's folder is where the dialog opens, also when the system remembers
    // another folder from an earlier dialog; the name (or pattern) goes in the name field.
    const std::wstring initial = Widen(options.initialFileName);
    const auto separator = initial.find_last_of(L"\\/");
    const std::wstring folder =
        separator == std::wstring::npos ? std::wstring() : initial.substr(0, separator + 1);
    const std::wstring name =
        separator == std::wstring::npos ? initial : initial.substr(separator + 1);
    std::vector<wchar_t> file(kFileBufferSize, L'\0');
    std::copy_n(name.begin(), std::min(name.size(), file.size() - 1), file.begin());

    HookData hookData{owner, &observer};
    OPENFILENAMEW request{};
    // The structure without the places-bar fields: the smaller dialog the program has always had.
    request.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
    request.hwndOwner = owner; // the system disables it while the dialog is open
    request.lpstrFilter = filter.c_str();
    request.nFilterIndex = 1;
    request.lpstrFile = file.data();
    request.nMaxFile = static_cast<DWORD>(file.size());
    request.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    request.lpstrTitle = title.c_str();
    request.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    request.Flags = SystemDialogFlags(options.flags);
    request.lpfnHook = PlacementHook;
    request.lCustData = reinterpret_cast<LPARAM>(&hookData);

    // The focus comes back where it was, also when the dialog fails.
    HWND focus = GetFocus();
    const BOOL chosen =
        options.openDialog ? GetOpenFileNameW(&request) : GetSaveFileNameW(&request);
    if (focus != nullptr && IsWindow(focus))
        SetFocus(focus);
    if (!chosen)
        return std::nullopt;

    const std::wstring pathName(file.data());
    const std::wstring fileName = request.nFileOffset < pathName.size()
                                      ? pathName.substr(request.nFileOffset)
                                      : std::wstring();
    return ChosenFile{Narrow(pathName), Narrow(fileName)};
}
