#include "MainFrame.h"

#include "CommandIds.h"
#include "CommandTable.h"
#include "DpiScale.h"
#include "ResourceIds.h"
#include "StringTable.h"
#include "TransparentBitmap.h"
#include "WindowsText.h"

#include <algorithm>
#include <commctrl.h>
#include <vector>

namespace {

// A captioned window with a system menu and a thin border: it can be neither resized,
// minimised nor maximised.
constexpr DWORD kFrameStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_BORDER;

// Left and right of a prompt, at the reference font: the bar's own margins.
constexpr int kMessageMargins = 12;

// The lock keys, in the order of their panes (StringId::kLockKeyPanes).
constexpr int kLockKeys[3] = {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL};

// The dialog font the window's size is given in: "MS Shell Dlg", 8 points, at 96 DPI.
SIZE ReferenceFontUnits() {
    static const SIZE units = [] {
        LOGFONTW reference{};
        reference.lfHeight = -MulDiv(8, static_cast<int>(kReferenceDpi), 72);
        reference.lfWeight = FW_NORMAL;
        reference.lfCharSet = DEFAULT_CHARSET;
        lstrcpynW(reference.lfFaceName, L"MS Shell Dlg", LF_FACESIZE);
        HFONT font = CreateFontIndirectW(&reference);
        SIZE measured = FontScaleUnits(font);
        DeleteObject(font);
        if (measured.cx <= 0 || measured.cy <= 0)
            measured = {52 * 6, 13}; // its usual dialog base units
        return measured;
    }();
    return units;
}

bool IsKeyboardMessage(UINT message) {
    return message >= WM_KEYFIRST && message <= WM_KEYLAST;
}

BYTE AcceleratorFlags(const KeyChord& key) {
    // Virtual keys; the menu bar does not flash when one is pressed.
    BYTE flags = FVIRTKEY | FNOINVERT;
    if (key.ctrl)
        flags |= FCONTROL;
    if (key.shift)
        flags |= FSHIFT;
    return flags;
}

} // namespace

CMainFrame::CMainFrame(CCreditDocument& document, HINSTANCE instance)
    : document_(document), instance_(instance), infoView_(document.app) {}

CMainFrame::~CMainFrame() {
    if (window_ != nullptr)
        DestroyWindow(window_); // its menu goes with it
    if (accelerators_ != nullptr)
        DestroyAcceleratorTable(accelerators_);
    if (font_ != nullptr)
        DeleteObject(font_);
    if (reportFont_ != nullptr)
        DeleteObject(reportFont_);
    if (icon_ != nullptr)
        DestroyIcon(icon_);
    if (smallIcon_ != nullptr)
        DestroyIcon(smallIcon_);
    if (document_.Frame() == this)
        document_.AttachFrame(nullptr);
}

bool CMainFrame::Create() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    if (!GetClassInfoExW(instance_, kClassName, &windowClass)) {
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = instance_;
        windowClass.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(IDR_MAINFRAME));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = nullptr; // the report and the status bar cover it all
        windowClass.lpszClassName = kClassName;
        if (RegisterClassExW(&windowClass) == 0)
            return false;
    }

    BuildMenuBar();
    BuildAccelerators();
    const std::wstring caption = Widen(LoadResString(StringId::kMainTitle));
    window_ =
        CreateWindowExW(0, kClassName, caption.c_str(), kFrameStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                        kOuterWidth, kOuterHeight, nullptr, menuBar_, instance_, this);
    if (window_ == nullptr) {
        if (menuBar_ != nullptr)
            DestroyMenu(menuBar_);
        menuBar_ = nullptr;
        return false;
    }
    document_.AttachFrame(this);
    return true;
}

void CMainFrame::BuildMenuBar() {
    menuBar_ = CreateMenu();
    const auto titles = MenuTitles();
    for (int menu = 0; menu < static_cast<int>(titles.size()); ++menu) {
        HMENU popup = CreatePopupMenu();
        for (const Command& command : Commands()) {
            if (command.place != CommandPlace::Menu || command.menu != menu)
                continue;
            if (command.separatorBefore)
                AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(popup, MF_STRING, command.id, Widen(command.menuText).c_str());
        }
        AppendMenuW(menuBar_, MF_POPUP, reinterpret_cast<UINT_PTR>(popup),
                    Widen(titles[menu]).c_str());
    }
    // The logo sits at the right end of the bar; it draws itself, and a click runs its command.
    // Its item data names it to assistive technology, which reads no text of an owner-drawn item.
    for (const Command& command : Commands()) {
        if (command.place != CommandPlace::Logo)
            continue;
        logoName_ = Widen(CommandName(command));
        logoAccessible_.dwMSAASignature = static_cast<DWORD>(MSAA_MENU_SIG);
        logoAccessible_.cchWText = static_cast<DWORD>(logoName_.size());
        logoAccessible_.pszWText = logoName_.data();
        AppendMenuW(menuBar_, MF_OWNERDRAW | MF_RIGHTJUSTIFY, command.id,
                    reinterpret_cast<LPCWSTR>(&logoAccessible_));
    }
}

void CMainFrame::BuildAccelerators() {
    std::vector<ACCEL> keys;
    for (const Command& command : Commands()) {
        if (command.key.key == 0)
            continue;
        keys.push_back({AcceleratorFlags(command.key), static_cast<WORD>(command.key.key),
                        static_cast<WORD>(command.id)});
    }
    accelerators_ = CreateAcceleratorTableW(keys.data(), static_cast<int>(keys.size()));
}

LRESULT CALLBACK CMainFrame::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* frame =
            static_cast<CMainFrame*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        frame->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(frame));
    }
    auto* frame = reinterpret_cast<CMainFrame*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (frame == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        frame->window_ = nullptr;
        frame->statusBar_ = nullptr;
        frame->menuBar_ = nullptr; // destroyed with its window
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return frame->HandleMessage(message, wParam, lParam);
}

LRESULT CMainFrame::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return OnCreate() ? 0 : -1;
    case WM_SIZE:
        Layout();
        return 0;
    case WM_SETFOCUS:
        if (infoView_.Handle() != nullptr)
            SetFocus(infoView_.Handle());
        return 0;
    case WM_ACTIVATE:
        UpdateIndicators();
        break;
    case WM_SETCURSOR:
        if (isBusy && isBusy()) {
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            return TRUE;
        }
        break;
    case WM_COMMAND:
        // Menu items (0) and shortcut keys (1); the controls send nothing the frame handles.
        if (HIWORD(wParam) <= 1 && lParam == 0) {
            RunCommand(LOWORD(wParam));
            return 0;
        }
        break;
    case WM_INITMENUPOPUP:
        if (!HIWORD(lParam))
            OnInitMenuPopup(reinterpret_cast<HMENU>(wParam));
        return 0;
    case WM_MENUSELECT:
        OnMenuSelect(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HMENU>(lParam));
        return 0;
    case WM_MEASUREITEM:
        if (OnMeasureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)))
            return TRUE;
        break;
    case WM_DRAWITEM:
        if (OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)))
            return TRUE;
        break;
    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window_, nullptr, suggested->left, suggested->top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ApplyDpi(LOWORD(wParam));
        return 0;
    }
    case WM_SETTINGCHANGE:
        if (wParam == SPI_SETNONCLIENTMETRICS)
            ApplyDpi(dpi_); // the user chose another message font
        break;
    case WM_NOTIFY: {
        // A double-click on the report opens the clients view.
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == CInfoView::kListId && header->code == NM_DBLCLK) {
            RunCommand(CommandId::kShowClients);
            return 0;
        }
        break;
    }
    case CInfoView::kApplyValuesMessage:
        infoView_.ApplyValues();
        return 0;
    case WM_CLOSE:
        // Exit, Ctrl+X, Alt+F4 and the close box: unsaved data is offered to be saved first.
        if (::QueryClose(document_))
            DestroyWindow(window_);
        return 0;
    case WM_DESTROY:
        if (document_.Frame() == this)
            document_.AttachFrame(nullptr);
        if (quitOnDestroy)
            PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

bool CMainFrame::OnCreate() {
    if (!infoView_.Create(window_, instance_) || !CreateStatusBar())
        return false;
    ApplyDpi(DpiOfWindow(window_));
    // The rows are laid out and filled in here, before the window is first shown.
    const std::array<int, kReportHeadings.size()> widths = {ScaleX(kReportColumnWidths[0]),
                                                            ScaleX(kReportColumnWidths[1]),
                                                            ScaleX(kReportColumnWidths[2])};
    infoView_.SetupRows(widths);
    infoView_.UpdateValues();
    infoView_.ApplyValues();
    Layout();
    UpdateIndicators();
    return true;
}

bool CMainFrame::CreateStatusBar() {
    // No size grip: the window has a fixed size.
    statusBar_ = CreateWindowExW(
        0, STATUSCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusBarId)), instance_, nullptr);
    return statusBar_ != nullptr && statusPanes_.Create(statusBar_, instance_);
}

int CMainFrame::ScaleX(int pixels) const {
    return MulDiv(pixels, fontUnits_.cx, referenceUnits_.cx);
}

SIZE CMainFrame::OuterSize() const {
    return {MulDiv(kOuterWidth, fontUnits_.cx, referenceUnits_.cx),
            MulDiv(kOuterHeight, fontUnits_.cy, referenceUnits_.cy)};
}

// Fonts, window size, columns, status panes and logo for the monitor's DPI and the user's
// message font.
void CMainFrame::ApplyDpi(UINT dpi) {
    const int oldWidth = fontUnits_.cx;
    dpi_ = dpi;
    HFONT font = CreateMessageFont(dpi);
    infoView_.SetFont(font);
    SendMessageW(statusBar_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (font_ != nullptr)
        DeleteObject(font_);
    font_ = font;
    fontUnits_ = FontScaleUnits(font_);
    referenceUnits_ = ReferenceFontUnits();
    if (oldWidth > 0)
        infoView_.RescaleColumns(fontUnits_.cx, oldWidth);

    // The icons in the sizes of this DPI; the old ones go once the window holds the new.
    HICON icon =
        static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                      ScaleForDpi(32, dpi), ScaleForDpi(32, dpi), 0));
    HICON smallIcon =
        static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                      ScaleForDpi(16, dpi), ScaleForDpi(16, dpi), 0));
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
    if (icon_ != nullptr)
        DestroyIcon(icon_);
    if (smallIcon_ != nullptr)
        DestroyIcon(smallIcon_);
    icon_ = icon;
    smallIcon_ = smallIcon;

    // The logo is measured again for its new size.
    if (menuBar_ != nullptr) {
        const int logoPosition = GetMenuItemCount(menuBar_) - 1;
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_FTYPE;
        item.fType = MFT_OWNERDRAW | MFT_RIGHTJUSTIFY;
        SetMenuItemInfoW(menuBar_, static_cast<UINT>(logoPosition), TRUE, &item);
        DrawMenuBar(window_);
    }

    // No larger than the free area of its monitor; there the report's font shrinks with the
    // window, so the report keeps its share of it.
    SIZE outer = OuterSize();
    const RECT work = WorkAreaOf(window_);
    const SIZE room{work.right - work.left, work.bottom - work.top};
    HFONT reportFont = nullptr;
    if (outer.cx > room.cx || outer.cy > room.cy) {
        const double factor = std::min(static_cast<double>(room.cx) / outer.cx,
                                       static_cast<double>(room.cy) / outer.cy);
        LOGFONTW shrunk{};
        GetObjectW(font_, sizeof shrunk, &shrunk);
        shrunk.lfHeight = static_cast<LONG>(shrunk.lfHeight * factor);
        reportFont = CreateFontIndirectW(&shrunk);
        outer = {std::min(outer.cx, room.cx), std::min(outer.cy, room.cy)};
    }
    infoView_.SetFont(reportFont != nullptr ? reportFont : font_);
    if (reportFont_ != nullptr)
        DeleteObject(reportFont_);
    reportFont_ = reportFont;
    RECT placed{};
    GetWindowRect(window_, &placed);
    // Moved back onto the monitor where the larger window would reach past its edge.
    const RECT kept = KeptOn(work, {placed.left, placed.top}, outer);
    SetWindowPos(window_, nullptr, kept.left, kept.top, kept.right - kept.left,
                 kept.bottom - kept.top, SWP_NOZORDER | SWP_NOACTIVATE);
    Layout();
}

void CMainFrame::Layout() {
    if (statusBar_ == nullptr)
        return;
    RECT client{};
    GetClientRect(window_, &client);
    SendMessageW(statusBar_, WM_SIZE, 0, 0); // the bar docks itself at the bottom
    RECT bar{};
    GetWindowRect(statusBar_, &bar);
    infoView_.Move(RECT{0, 0, client.right, client.bottom - (bar.bottom - bar.top)});
    SetStatusParts();
}

void CMainFrame::SetStatusParts() {
    RECT client{};
    GetClientRect(window_, &client);
    int widths[3] = {};
    for (int pane = 0; pane < 3; ++pane)
        widths[pane] = TextWidth(font_, LoadResString(StringId::kLockKeyPanes[pane])) + ScaleX(12);
    // The message pane takes what the three lock-key panes leave.
    int edges[4] = {};
    edges[3] = -1;
    edges[2] = client.right - widths[2];
    edges[1] = edges[2] - widths[1];
    edges[0] = edges[1] - widths[0];
    SendMessageW(statusBar_, SB_SETPARTS, 4, reinterpret_cast<LPARAM>(edges));
    statusPanes_.Place(ScaleX(kMessageMargins));
    if (!PromptShown())
        statusPanes_.ShowIdle(LoadResString(StringId::kIdleMessage)); // fitted to its new room
}

void CMainFrame::UpdateIndicators() {
    if (statusBar_ == nullptr)
        return;
    for (int pane = 0; pane < 3; ++pane)
        statusPanes_.SetLockKey(pane, (GetKeyState(kLockKeys[pane]) & 1) != 0);
}

std::string CMainFrame::StatusText(int pane) const {
    if (statusBar_ == nullptr)
        return {};
    if (pane != 0)
        return statusPanes_.LockKeyText(pane - 1); // blank while a prompt covers it
    // While a prompt shows, the bar is one pane: the message, read as the first pane's text.
    const LRESULT length = SendMessageW(statusBar_, SB_GETTEXTLENGTHW, 0, 0);
    std::wstring text(LOWORD(length) + 1, L'\0');
    SendMessageW(statusBar_, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text.data()));
    text.resize(LOWORD(length));
    return Utf8FromUtf16(text);
}

std::string CMainFrame::Caption() const {
    const int length = GetWindowTextLengthW(window_);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(window_, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return Utf8FromUtf16(text);
}

bool CMainFrame::PreTranslateMessage(MSG& message) {
    if (window_ == nullptr)
        return false;
    const bool ours = message.hwnd == window_ || IsChild(window_, message.hwnd);
    if (ours && accelerators_ != nullptr && TranslateAcceleratorW(window_, accelerators_, &message))
        return true;
    // Tab and the arrow keys among the clients view's controls.
    HWND clients = clients_ ? clients_->Handle() : nullptr;
    if (clients != nullptr && (message.hwnd == clients || IsChild(clients, message.hwnd)) &&
        IsDialogMessageW(clients, &message)) {
        if (IsKeyboardMessage(message.message))
            UpdateIndicators();
        return true;
    }
    if (IsKeyboardMessage(message.message)) {
        // A lock key changes its state as its message is taken from the queue.
        TranslateMessage(&message);
        DispatchMessageW(&message);
        UpdateIndicators();
        return true;
    }
    return false;
}

bool CMainFrame::PromptShown() const {
    return statusBar_ != nullptr && SendMessageW(statusBar_, SB_ISSIMPLE, 0, 0) != 0;
}

void CMainFrame::RunCommand(unsigned commandId) {
    // Open, New and an import change the records the clients view shows; it shows none while
    // they run. A view the command itself makes is made from the records as they are.
    const bool viewBefore = clients_ != nullptr;
    if (viewBefore)
        clients_->BeforeStoreChange();
    ::RunCommand(document_, commandId);
    if (viewBefore)
        clients_->AfterStoreChange();
}

void CMainFrame::ShowClients() {
    if (!clients_ || clients_->Handle() == nullptr) {
        auto clients = std::make_unique<CClientsWindow>(document_, instance_);
        if (!clients->Create(window_))
            return;
        clients_ = std::move(clients);
    }
    clients_->Show();
}

// The enable rules, each time a menu opens.
void CMainFrame::OnInitMenuPopup(HMENU popup) {
    const int count = GetMenuItemCount(popup);
    for (int position = 0; position < count; ++position) {
        const UINT id = GetMenuItemID(popup, position);
        if (id == 0 || id == static_cast<UINT>(-1) || FindCommand(id) == nullptr)
            continue;
        const bool enabled = IsCommandEnabled(id, document_.app);
        EnableMenuItem(popup, static_cast<UINT>(position),
                       MF_BYPOSITION | (enabled ? MF_ENABLED : MF_GRAYED));
    }
}

// The prompt of the item under the cursor, greyed or not; the idle text when the menu closes.
void CMainFrame::OnMenuSelect(UINT item, UINT flags, HMENU menu) {
    const bool closed = flags == 0xFFFF && menu == nullptr;
    const Command* command = nullptr;
    if (!closed && (flags & (MF_POPUP | MF_SEPARATOR | MF_SYSMENU)) == 0)
        command = FindCommand(item);
    ShowPrompt(command != nullptr ? PromptOf(*command) : std::string());
}

// A prompt takes the whole bar, the lock-key panes stepping aside while it shows; only a bar
// its monitor keeps narrower cuts it, ending it in "..." with its whole text above the bar.
void CMainFrame::ShowPrompt(const std::string& prompt) {
    if (prompt.empty())
        statusPanes_.ShowIdle(LoadResString(StringId::kIdleMessage));
    else
        statusPanes_.ShowPrompt(prompt);
}

namespace {
// The logo's pictures, once, twice and three times the size.
constexpr int kLogoSizes[] = {IDB_LOGO, IDB_LOGO_2X, IDB_LOGO_3X};
} // namespace

int CMainFrame::LogoScalePercent() const {
    return MulDiv(100, static_cast<int>(dpi_), static_cast<int>(kReferenceDpi));
}

bool CMainFrame::OnMeasureItem(MEASUREITEMSTRUCT& item) {
    if (item.CtlType != ODT_MENU || item.itemID != CommandId::kLogo)
        return false;
    // Loaded for every request and not kept: it is small and rarely drawn.
    CTransparentBitmap logo;
    if (!logo.Load(instance_, kLogoSizes, LogoScalePercent()))
        return false;
    item.itemWidth = static_cast<UINT>(logo.Width()); // the height stays as the bar proposes
    return true;
}

bool CMainFrame::OnDrawItem(const DRAWITEMSTRUCT& item) {
    if (item.CtlType != ODT_MENU || item.itemID != CommandId::kLogo)
        return false;
    CTransparentBitmap logo;
    if (!logo.Load(instance_, kLogoSizes, LogoScalePercent()))
        return false;
    // The same picture in every state, on the bottom edge of the item.
    logo.DrawTransparent(item.hDC, item.rcItem.left, item.rcItem.bottom - logo.Height(),
                         kLogoTransparent);
    return true;
}

void CMainFrame::SetWindowTitle(const std::string& title) {
    SetWindowTextW(window_, Widen(title).c_str());
}

void CMainFrame::ShowAndActivate() {
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
}

// Exit: closed once the command has returned, as the close box closes it.
void CMainFrame::RequestClose() {
    if (window_ != nullptr)
        PostMessageW(window_, WM_CLOSE, 0, 0);
}
