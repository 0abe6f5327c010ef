#include "FileDialogWin32.h"

#include "FilePaths.h"
#include "WindowPlacement.h"
#include "WindowsText.h"

#include <algorithm>
#include <commdlg.h>
#include <dlgs.h>
#include <vector>

namespace {

// Long enough for a long path (the program is long-path aware).
constexpr std::size_t kFileBufferSize = 32768;

struct HookData {
    HWND owner;
    const CFileDialogWin32::Observer* observer;
    std::vector<std::wstring> placeLabels;
    std::vector<std::wstring> placeFolders;
    std::wstring nameBeforePlace; // the name field's text, put back once a place is opened
};

// Posted to the hook's window after a place was opened, so it runs once the dialog has moved.
constexpr UINT kPlaceOpened = WM_APP + 1;

// The row of places below the dialog's own controls: a label and a list of the peers' folders.
// It lives in the hook's window, so the hook hears when one is picked.
void AddPlacesRow(HWND hook, HWND dialog, const HookData& data) {
    RECT client{};
    GetClientRect(dialog, &client);
    RECT units{4, 3, 60, 14}; // margin, gap, label width and control height, in dialog units
    MapDialogRect(dialog, &units);
    const int margin = static_cast<int>(units.left);
    const int gap = static_cast<int>(units.top);
    const int height = units.bottom;
    const int rowHeight = height + 2 * units.top;
    RECT frame{};
    GetWindowRect(dialog, &frame);
    SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left,
                 frame.bottom - frame.top + rowHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(hook, nullptr, 0, client.bottom, client.right, rowHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    const auto font = static_cast<WPARAM>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE));
    // The list starts where the name field starts, under it; the label fills the space before.
    int listLeft = 2 * margin + units.right;
    HWND nameField =
        GetDlgItem(dialog, cmb13) != nullptr ? GetDlgItem(dialog, cmb13) : GetDlgItem(dialog, edt1);
    if (nameField != nullptr) {
        RECT field{};
        GetWindowRect(nameField, &field);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&field), 2);
        listLeft = std::max(margin + gap, static_cast<int>(field.left));
    }
    HWND label = CreateWindowExW(
        0, L"STATIC", L"Peers' folders:", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE, margin,
        units.top, listLeft - 2 * margin, height, hook, nullptr, instance, nullptr);
    HWND list = CreateWindowExW(
        0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
        listLeft, units.top, client.right - margin - listLeft, height * 8, hook,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFilePlacesId)), instance, nullptr);
    SendMessageW(label, WM_SETFONT, font, FALSE);
    SendMessageW(list, WM_SETFONT, font, FALSE);
    for (const std::wstring& text : data.placeLabels)
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// The name field is a combo box or an edit field, as the system builds the dialog.
void SetNameField(HWND dialog, const std::wstring& text) {
    const auto value = reinterpret_cast<LPARAM>(text.c_str());
    SendMessageW(dialog, CDM_SETCONTROLTEXT, cmb13, value);
    SendMessageW(dialog, CDM_SETCONTROLTEXT, edt1, value);
}

// Opens the place as a typed folder name is opened: in the name field, confirmed.
void OpenPlace(HWND hook, HWND dialog, HookData& data, std::size_t index) {
    if (index >= data.placeFolders.size())
        return;
    wchar_t name[MAX_PATH] = {};
    SendMessageW(dialog, CDM_GETSPEC, MAX_PATH, reinterpret_cast<LPARAM>(name));
    data.nameBeforePlace = name;
    SetNameField(dialog, data.placeFolders[index]);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    PostMessageW(hook, kPlaceOpened, 0, 0);
}

HMONITOR MonitorFor(HWND owner) {
    if (owner != nullptr)
        return MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY);
    return MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
}

void CentreOnScreen(HWND dialog, HWND owner) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFor(owner), &monitor))
        PlaceCentred(dialog, monitor.rcWork, monitor.rcWork);
}

// The hook's own window is an empty child of the dialog; the dialog is its parent. It is placed
// once the dialog has its final size, just before it is shown.
UINT_PTR CALLBACK PlacementHook(HWND hook, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const auto* request = reinterpret_cast<const OPENFILENAMEW*>(lParam);
        SetWindowLongPtrW(hook, GWLP_USERDATA, static_cast<LONG_PTR>(request->lCustData));
        return 0;
    }
    auto* data = reinterpret_cast<HookData*>(GetWindowLongPtrW(hook, GWLP_USERDATA));
    HWND dialog = GetParent(hook);
    if (data == nullptr)
        return 0;
    if (message == WM_COMMAND && LOWORD(wParam) == kFilePlacesId &&
        HIWORD(wParam) == CBN_SELCHANGE) {
        const LRESULT index = SendMessageW(reinterpret_cast<HWND>(lParam), CB_GETCURSEL, 0, 0);
        if (index >= 0)
            OpenPlace(hook, dialog, *data, static_cast<std::size_t>(index));
        return 0;
    }
    if (message == kPlaceOpened) {
        SetNameField(dialog, data->nameBeforePlace);
        return 0;
    }
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == CDN_INITDONE) {
        if (!data->placeFolders.empty())
            AddPlacesRow(hook, dialog, *data);
        CentreOnScreen(dialog, data->owner);
        if (data->observer != nullptr && *data->observer)
            (*data->observer)(dialog);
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

void PlaceCentred(HWND window, const RECT& area, const RECT& over) {
    const auto screenRect = [](const RECT& r) {
        return ScreenRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
    };
    RECT frame{};
    GetWindowRect(window, &frame);
    const ScreenPoint at = CentredTopLeft(screenRect(area), frame.right - frame.left,
                                          frame.bottom - frame.top, screenRect(over));
    SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::optional<ChosenFile> CFileDialogWin32::Run(const FileDialogOptions& options, HWND owner,
                                                const Observer& observer,
                                                const std::vector<PeerFolder>& places) {
    const std::wstring filter = SystemFilter(options.filter);
    const std::wstring title = Widen(options.title);
    const std::wstring extension = SystemDefaultExtension(options.defaultExtension);
    // The initial name's folder is where the dialog opens, also when the system remembers
    // another folder from an earlier dialog; the name (or pattern) goes in the name field.
    const std::wstring initial = Widen(options.initialFileName);
    const auto [folder, name] = SplitPath(initial);
    std::vector<wchar_t> file(kFileBufferSize, L'\0');
    std::copy_n(name.begin(), std::min(name.size(), file.size() - 1), file.begin());

    HookData hookData{owner, &observer, {}, {}, {}};
    for (const PeerFolder& place : places) {
        const std::wstring placeFolder = Widen(place.folder);
        hookData.placeLabels.push_back(Widen(PeerName(place.peer)) + L"   " + placeFolder);
        hookData.placeFolders.push_back(placeFolder);
    }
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
    return ChosenFile{Utf8FromUtf16(pathName), Utf8FromUtf16(fileName)};
}
