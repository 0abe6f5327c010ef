/*
 * Builds and runs the clients window: a search box, a check box, a virtual list, a picture band, a
 * count and two buttons. Window messages reach the object through a pointer kept in the window's
 * user data, and HandleMessage passes them on to layout, list and command handlers. The handlers
 * change the shared table, then ShowRows makes the list and the count follow it. The list holds no
 * text and asks for each cell through a notification. Around a change of the store,
 * BeforeStoreChange must come first and AfterStoreChange last; between them the suspended flag
 * keeps the handlers from the records.
 */
#include "ClientsWindow.h"

#include "DpiScale.h"
#include "ResourceIds.h"
#include "WindowsText.h"

#include <algorithm>
#include <commctrl.h>
#include <vector>

namespace {

// Room for 30 lines of the font, as the Qt view opens.
constexpr int kInitialLines = 30;
// The fewest rows of the list the picture leaves below it.
constexpr int kListRowsBelowPicture = 5;

// The index is not checked here: callers make sure that it lies from 0 to kClientColumnCount - 1.
ClientColumn ColumnAt(int column) {
    return ClientColumns()[static_cast<std::size_t>(column)].column;
}

// Controls start with no size, and LayOut places them once there is a font to measure with. For a
// child window the menu argument carries the control's id, which comes back in WM_COMMAND.
HWND CreateControl(DWORD extendedStyle, const wchar_t* windowClass, const std::string& text,
                   DWORD style, HWND parent, int id, HINSTANCE instance) {
    return CreateWindowExW(extendedStyle, windowClass, Widen(text).c_str(),
                           WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

// The buffer has one character more than the text, because GetWindowTextW counts the ending null
// in its capacity; the resize then cuts that null off. A text of 5 characters uses a buffer of 6.
std::string WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return Utf8FromUtf16(text);
}

// A longer text is cut to fit: with a capacity of 260 at most 259 characters are copied, and the
// ending null is still written.
void CopyInto(wchar_t* target, int capacity, const std::string& text) {
    if (target != nullptr && capacity > 0)
        lstrcpynW(target, Widen(text).c_str(), capacity);
}

// A rectangle whose right lies left of its left gets width 0, not a negative one; the height
// likewise.
void MoveTo(HWND control, const RECT& place) {
    MoveWindow(control, place.left, place.top, std::max(0L, place.right - place.left),
               std::max(0L, place.bottom - place.top), TRUE);
}

} // namespace

// Works from the top down to the list and from the bottom row up to it, so the list takes what is
// left. For a client of 600 by 400 with margin 10, rows of 20, a check box of 150, buttons of 100
// and 180 and a picture of 60: search is {10,10,430,30}, droppedOnly {440,10,590,30}, picture
// {10,40,590,100}, list {10,110,590,360}, removeDropped {410,370,590,390}, removeSelected
// {300,370,400,390} and count {10,370,290,390}.
ClientsLayout LayOutClients(SIZE client, const ClientsMetrics& metrics) {
    const int gap = metrics.margin;
    const int right = std::max<int>(gap, client.cx - gap);
    ClientsLayout layout{};
    int top = gap;
    // In a narrow window left edges stop at the margin, so parts shrink to nothing but never turn
    // inside out.
    const int checkLeft = std::max(gap, right - metrics.checkWidth);
    layout.droppedOnly = {checkLeft, top, right, top + metrics.rowHeight};
    layout.search = {gap, top, std::max(gap, checkLeft - gap), top + metrics.rowHeight};
    top += metrics.rowHeight + gap;
    // The picture's band, above the list, as wide as the list, where the window leaves room for
    // it and for a few rows of the list below it; else the list has the room.
    const int bottomRowAbove = client.cy - gap - metrics.rowHeight;
    // With margin 10, rows of 20 and a picture of 60, the list needs 100 pixels, so the picture
    // fits from a client height of 250. At 249 it is left out and the list starts at 40 instead of
    // 110.
    const bool pictureFits =
        metrics.pictureHeight > 0 && bottomRowAbove - gap - (top + metrics.pictureHeight + gap) >=
                                         kListRowsBelowPicture * metrics.rowHeight;
    // Without room the rectangle keeps its place but has equal top and bottom, which is how LayOut
    // knows to hide the picture.
    layout.picture = {gap, top, right, top + (pictureFits ? metrics.pictureHeight : 0)};
    if (pictureFits)
        top += metrics.pictureHeight + gap;
    // In a window too short for everything the bottom row stops under the parts above it and runs
    // out of the client area, while the list's height falls to 0.
    const int bottomRow = std::max<int>(top, client.cy - gap - metrics.rowHeight);
    layout.list = {gap, top, right, std::max(top, bottomRow - gap)};
    // The bottom row is filled from the right: each part ends one margin left of the part before
    // it, and the count takes the remaining width.
    int edge = right;
    layout.removeDropped = {std::max(gap, edge - metrics.buttonWidth[1]), bottomRow, edge,
                            bottomRow + metrics.rowHeight};
    edge = layout.removeDropped.left - gap;
    layout.removeSelected = {std::max(gap, edge - metrics.buttonWidth[0]), bottomRow,
                             std::max(gap, edge), bottomRow + metrics.rowHeight};
    edge = layout.removeSelected.left - gap;
    layout.count = {gap, bottomRow, std::max(gap, edge), bottomRow + metrics.rowHeight};
    return layout;
}

// The document is held by reference and the table is built on its store, so the document must
// outlive this object.
CClientsWindow::CClientsWindow(CCreditDocument& document, HINSTANCE instance)
    : document_(document), instance_(instance), table_(document.store, document.Peers().Now()) {}

// The window goes first, since its controls still use the font. If the owner has already destroyed
// it, WM_NCDESTROY has set the handle to null and only the font is left to free.
CClientsWindow::~CClientsWindow() {
    if (window_ != nullptr)
        DestroyWindow(window_);
    if (font_ != nullptr)
        DeleteObject(font_);
}

bool CClientsWindow::Create(HWND owner) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // A class can be registered once per instance, so a later view finds the existing one and
    // skips the registration, which would fail.
    if (!GetClassInfoExW(instance_, kClassName, &windowClass)) {
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = instance_;
        windowClass.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(IDR_MAINFRAME));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // A system colour index plus one stands for that colour's brush in a window class, so
        // there is no brush to free.
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kClassName;
        if (RegisterClassExW(&windowClass) == 0)
            return false;
    }
    // The controls take Tab and the arrow keys among themselves (IsDialogMessage).
    CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, Widen(ClientsViewText::kTitle).c_str(),
                    WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                    CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, instance_, this);
    // The handle is set by WM_NCCREATE, not by the call's result. When OnCreate fails, WM_CREATE
    // answers -1, the system destroys the window, and WM_NCDESTROY clears the handle again, so
    // this turns false.
    return window_ != nullptr;
}

// Some messages, such as the first WM_GETMINMAXINFO, come before WM_NCCREATE has stored the
// pointer; they get the default handling.
LRESULT CALLBACK CClientsWindow::WindowProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* view =
            static_cast<CClientsWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        // Stored before CreateWindowExW returns, because OnCreate runs inside that call and needs
        // the handle as the parent of its controls.
        view->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
    }
    auto* view = reinterpret_cast<CClientsWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (view == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // Destroyed with the main window that owns it.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        // ShowRows and LayOut return early on a null list, so calling them after the window has
        // gone does nothing.
        view->window_ = view->search_ = view->droppedOnly_ = view->list_ = nullptr;
        view->count_ = view->removeSelected_ = view->removeDropped_ = nullptr;
        // The parameter is used here because the member has just become null.
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return view->HandleMessage(message, wParam, lParam);
}

// A case that returns has dealt with the message; one that breaks leaves it to the default
// procedure at the end.
LRESULT CClientsWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // Answering -1 to WM_CREATE makes the system give up the window.
        return OnCreate() ? 0 : -1;
    case WM_SIZE:
        LayOut();
        return 0;
    case WM_GETMINMAXINFO:
        if (font_ != nullptr) {
            // The bottom row and a few rows of the list always fit, unless the screen is smaller:
            // the window's own edges and its close box stay on it.
            const ClientsMetrics metrics = Metrics();
            // This is the client size, for example 100 + 180 + 150 + 5 * 10 = 480 wide.
            // AdjustWindowRectEx grows it by the frame, using the styles given at creation, and
            // may make left and top negative, so only the differences are sizes.
            RECT outer{0, 0,
                       metrics.buttonWidth[0] + metrics.buttonWidth[1] + metrics.checkWidth +
                           5 * metrics.margin,
                       8 * metrics.rowHeight + metrics.pictureHeight};
            AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_CONTROLPARENT);
            const RECT work = WorkAreaOf(window_);
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize = {
                std::min<LONG>(outer.right - outer.left, work.right - work.left),
                std::min<LONG>(outer.bottom - outer.top, work.bottom - work.top)};
            return 0;
        }
        break;
    // The frame has nothing to type into, so keyboard focus given to it moves on to the list.
    case WM_SETFOCUS:
        if (list_ != nullptr)
            SetFocus(list_);
        return 0;
    case WM_CLOSE:
        // Closing only hides the view: it opens again as it was.
        ShowWindow(window_, SW_HIDE);
        return 0;
    case WM_NOTIFY:
        // The result must be handed back, since the list reads an answer such as the -1 of
        // LVN_ODFINDITEMW.
        return OnNotify(*reinterpret_cast<NMHDR*>(lParam));
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_DPICHANGED: {
        // The new font comes before the new size, so the WM_SIZE that follows lays out with
        // measures for the new DPI.
        ApplyDpi(LOWORD(wParam));
        // Where the system suggests, within the free area of that monitor.
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        const RECT kept =
            KeptOn(WorkAreaOf(*suggested), {suggested->left, suggested->top},
                   {suggested->right - suggested->left, suggested->bottom - suggested->top});
        SetWindowPos(window_, nullptr, kept.left, kept.top, kept.right - kept.left,
                     kept.bottom - kept.top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SETTINGCHANGE:
        if (wParam == SPI_SETNONCLIENTMETRICS)
            ApplyDpi(dpi_); // the user chose another message font
        break;
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

// The order matters: the controls and columns must exist before ApplyDpi gives them fonts and
// widths, and InitialSize reads those widths. The order in which the controls are created is also
// the order in which Tab visits them.
bool CClientsWindow::OnCreate() {
    search_ = CreateControl(WS_EX_CLIENTEDGE, L"EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL, window_,
                            kSearchId, instance_);
    droppedOnly_ = CreateControl(0, L"BUTTON", ClientsViewText::kDroppedOnly,
                                 WS_TABSTOP | BS_AUTOCHECKBOX, window_, kDroppedOnlyId, instance_);
    // Its window text, which the list does not show, is the name assistive technology reads.
    list_ = CreateControl(WS_EX_CLIENTEDGE, WC_LISTVIEWW, ClientsViewText::kTitle,
                          WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, window_,
                          kListId, instance_);
    count_ = CreateControl(0, L"STATIC", "", SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, window_,
                           kCountId, instance_);
    removeSelected_ =
        CreateControl(0, L"BUTTON", ClientsViewText::kRemoveSelected, WS_TABSTOP | BS_PUSHBUTTON,
                      window_, kRemoveSelectedId, instance_);
    removeDropped_ =
        CreateControl(0, L"BUTTON", ClientsViewText::kRemoveDropped, WS_TABSTOP | BS_PUSHBUTTON,
                      window_, kRemoveDroppedId, instance_);
    if (search_ == nullptr || droppedOnly_ == nullptr || list_ == nullptr || count_ == nullptr ||
        removeSelected_ == nullptr || removeDropped_ == nullptr ||
        !picture_.Create(window_, instance_, kPictureId))
        return false;
    // TRUE keeps the cue visible while the empty box has the focus.
    SendMessageW(search_, EM_SETCUEBANNER, TRUE,
                 reinterpret_cast<LPARAM>(Widen(ClientsViewText::kSearchCue).c_str()));
    // A mask of 0 means that the styles given replace the whole set.
    ListView_SetExtendedListViewStyleEx(
        list_, 0, LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP | LVS_EX_DOUBLEBUFFER);
    for (int column = 0; column < static_cast<int>(kClientColumnCount); ++column) {
        const ClientColumnInfo& info = ClientColumns()[static_cast<std::size_t>(column)];
        // The column structure takes a writable pointer, so the text needs a named string that
        // lives until the insertion.
        std::wstring heading = Widen(info.heading);
        LVCOLUMNW item{};
        item.mask = LVCF_FMT | LVCF_TEXT | LVCF_SUBITEM;
        item.fmt = info.alignRight ? LVCFMT_RIGHT : LVCFMT_LEFT;
        item.pszText = heading.data();
        item.iSubItem = column;
        ListView_InsertColumn(list_, column, &item);
    }
    ApplyDpi(DpiOfWindow(window_));

    // As large as its columns want, within the free area of the owner's monitor, a little below
    // and right of the owner's corner.
    const SIZE size = InitialSize();
    HWND ownerWindow = GetWindow(window_, GW_OWNER);
    RECT owner{};
    GetWindowRect(ownerWindow, &owner);
    // Two caption heights down and across leave the owner's title bar visible: a caption of 23
    // pixels gives a step of 46.
    const int step = GetSystemMetrics(SM_CYCAPTION) * 2;
    const RECT kept = KeptOn(WorkAreaOf(ownerWindow), {owner.left + step, owner.top + step}, size);
    SetWindowPos(window_, nullptr, kept.left, kept.top, kept.right - kept.left,
                 kept.bottom - kept.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // The picture is worked out for the table's own time, so it and the rows judge the records at
    // the same moment.
    picture_.SetPicture(PictureOfCollection(document_.store, table_.Now()));
    ShowRows();
    return true;
}

// Fonts, column widths and the layout for the monitor's DPI and the user's message font.
void CClientsWindow::ApplyDpi(UINT dpi) {
    dpi_ = dpi;
    HFONT font = CreateMessageFont(dpi);
    for (HWND control : {search_, droppedOnly_, list_, count_, removeSelected_, removeDropped_})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    picture_.SetFont(font);
    // The old font is freed only now that each control has the new one; earlier, a control could
    // still draw with a deleted font.
    if (font_ != nullptr)
        DeleteObject(font_);
    font_ = font;
    // Widths come first through the list's new font, then the layout, which measures with font_
    // and so needs it already replaced.
    FitColumns();
    LayOut();
}

ClientsMetrics CClientsWindow::Metrics() const {
    // In dialog units of the font: a quarter of an average letter across, an eighth of a line
    // down.
    const SIZE units = FontScaleUnits(font_);
    // The width in units is that of 52 letters, hence the division by 52 * 4. With 312 for them,
    // 50 dialog units give 50 * 312 / 208 = 75 pixels; with a line of 16, a row of 14 units gives
    // 28. MulDiv rounds to the nearest pixel.
    const auto across = [&units](int dialogUnits) { return MulDiv(dialogUnits, units.cx, 52 * 4); };
    const auto down = [&units](int dialogUnits) { return MulDiv(dialogUnits, units.cy, 8); };
    ClientsMetrics metrics;
    metrics.margin = across(7);
    metrics.rowHeight = down(14);
    metrics.checkWidth =
        TextWidth(font_, ClientsViewText::kDroppedOnly) + ScaleForDpi(13, dpi_) + across(6);
    // The order must match buttonWidth as LayOutClients reads it: 0 for the selected rows, 1 for
    // the dropped ones. If 50 units are 75 pixels and 16 are 24, a text of 120 makes a button of
    // 144, and one of 30 gets the minimum of 75.
    const char* buttons[2] = {ClientsViewText::kRemoveSelected, ClientsViewText::kRemoveDropped};
    for (int b = 0; b < 2; ++b)
        metrics.buttonWidth[b] = std::max(across(50), TextWidth(font_, buttons[b]) + across(16));
    metrics.pictureHeight = picture_.Height();
    return metrics;
}

void CClientsWindow::LayOut() {
    // WM_SIZE can arrive before the list or the font exists, and then there is nothing to place or
    // to measure with.
    if (list_ == nullptr || font_ == nullptr)
        return;
    RECT client{};
    GetClientRect(window_, &client);
    layout_ = LayOutClients({client.right, client.bottom}, Metrics());
    MoveTo(search_, layout_.search);
    MoveTo(droppedOnly_, layout_.droppedOnly);
    MoveTo(picture_.Handle(), layout_.picture);
    // The band is hidden when it was given no height, and shown without taking the activation.
    ShowWindow(picture_.Handle(),
               layout_.picture.bottom > layout_.picture.top ? SW_SHOWNA : SW_HIDE);
    MoveTo(list_, layout_.list);
    MoveTo(count_, layout_.count);
    MoveTo(removeSelected_, layout_.removeSelected);
    MoveTo(removeDropped_, layout_.removeDropped);
}

// Wide enough for all columns without scrolling sideways: columns of 800, a scroll bar of 17,
// edges of 4 and two margins of 11 make 843 before the frame is added. The size may exceed the
// screen; OnCreate fits it to the monitor.
SIZE CClientsWindow::InitialSize() const {
    int columns = 0;
    for (int column = 0; column < static_cast<int>(kClientColumnCount); ++column)
        columns += ListView_GetColumnWidth(list_, column);
    const ClientsMetrics metrics = Metrics();
    const int edges = 2 * GetSystemMetrics(SM_CXEDGE);
    RECT outer{0, 0, columns + GetSystemMetrics(SM_CXVSCROLL) + edges + 2 * metrics.margin,
               FontScaleUnits(font_).cy * kInitialLines + metrics.pictureHeight};
    AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_CONTROLPARENT);
    return {outer.right - outer.left, outer.bottom - outer.top};
}

// Each column as wide as its widest likely text or its heading, measured on those texts and not
// on the rows: there may be millions.
void CClientsWindow::FitColumns() {
    // Measured in the list's current font, so WM_SETFONT must have come first. A text of 60 under
    // a heading of 80 with padding of 24 gives a column of 104.
    const int padding = ListView_GetStringWidth(list_, L"0000");
    for (int column = 0; column < static_cast<int>(kClientColumnCount); ++column) {
        const ClientColumnInfo& info = ClientColumns()[static_cast<std::size_t>(column)];
        const int text = ListView_GetStringWidth(list_, Widen(WidestCellText(info.column)).c_str());
        const int heading = ListView_GetStringWidth(list_, Widen(info.heading).c_str());
        ListView_SetColumnWidth(list_, column, std::max(text, heading) + padding);
    }
}

// Each notification structure begins with an NMHDR, so the header can be read as the larger type,
// but only after the code has told which one it is.
LRESULT CClientsWindow::OnNotify(NMHDR& header) {
    if (header.hwndFrom != list_)
        return 0;
    switch (header.code) {
    case LVN_GETDISPINFOW: {
        LVITEMW& item = reinterpret_cast<NMLVDISPINFOW&>(header).item;
        if ((item.mask & LVIF_TEXT) != 0)
            CopyInto(item.pszText, item.cchTextMax, CellOf(item.iItem, item.iSubItem));
        return 0;
    }
    case LVN_GETINFOTIPW: {
        auto& tip = reinterpret_cast<NMLVGETINFOTIPW&>(header);
        // The list asks for a row; the cell is the one under the pointer.
        int column = tip.iSubItem;
        LVHITTESTINFO hit{};
        GetCursorPos(&hit.pt);
        ScreenToClient(list_, &hit.pt);
        // Off the rows the hit test gives -1, and the column named by the list is kept.
        if (ListView_SubItemHitTest(list_, &hit) == tip.iItem && hit.iSubItem >= 0)
            column = hit.iSubItem;
        if (!suspended_ && tip.iItem >= 0 &&
            static_cast<std::size_t>(tip.iItem) < table_.ShownCount() && column >= 0 &&
            column < static_cast<int>(kClientColumnCount)) {
            const std::string text =
                table_.ToolTip(static_cast<std::size_t>(tip.iItem), ColumnAt(column));
            // With no text the buffer stays as the list handed it over.
            if (!text.empty())
                CopyInto(tip.pszText, tip.cchTextMax, text);
        }
        return 0;
    }
    case LVN_COLUMNCLICK:
        OnColumnClick(reinterpret_cast<NMLISTVIEW&>(header).iSubItem);
        return 0;
    case LVN_ODFINDITEMW:
        return -1; // typing in the list finds no row: the search box does that
    default:
        return 0;
    }
}

// Any row or column out of range, and any request while suspended, gets an empty text. The
// negative test comes before the cast, which would turn -1 into a huge index.
std::string CClientsWindow::CellOf(int row, int column) const {
    if (suspended_ || row < 0 || static_cast<std::size_t>(row) >= table_.ShownCount() ||
        column < 0 || column >= static_cast<int>(kClientColumnCount))
        return {};
    return table_.CellText(static_cast<std::size_t>(row), ColumnAt(column));
}

// While suspended, edits and ticks are not lost, as AfterStoreChange reads both controls again;
// button clicks are dropped.
void CClientsWindow::OnCommand(int control, int code) {
    if (suspended_)
        return;
    if (control == kSearchId && code == EN_CHANGE) {
        ApplySearch(WindowText(search_));
        ShowRows();
    } else if (control == kDroppedOnlyId && code == BN_CLICKED) {
        // An automatic check box has already changed its state when the click is reported, so this
        // reads the new one.
        table_.SetDroppedOnly(SendMessageW(droppedOnly_, BM_GETCHECK, 0, 0) == BST_CHECKED);
        ShowRows();
    } else if (control == kRemoveSelectedId && code == BN_CLICKED) {
        RemoveSelected();
    } else if (control == kRemoveDroppedId && code == BN_CLICKED) {
        RemoveDropped();
    }
}

// A new column sorts ascending; the sorted one again turns its order round.
void CClientsWindow::OnColumnClick(int column) {
    if (suspended_ || column < 0 || column >= static_cast<int>(kClientColumnCount))
        return;
    const ClientColumn clicked = ColumnAt(column);
    // Clicks on one column go ascending, descending, ascending; a click on another column starts
    // again at ascending.
    const bool descending = table_.SortColumn() == clicked && !table_.SortDescending();
    // The selected records and the focused one stay so as the rows move under them: left on
    // their rows, the marks would fall on other records.
    const std::vector<std::uint32_t> selected = table_.RecordsAt(SelectedRows());
    std::vector<std::size_t> focusedRow;
    // At most one row has the focus. With none the vector stays empty and no focus is set
    // afterwards.
    if (const int row = ListView_GetNextItem(list_, -1, LVNI_FOCUSED); row >= 0)
        focusedRow.push_back(static_cast<std::size_t>(row));
    // Rows are turned into records before the sort, because afterwards the same row numbers name
    // other records.
    const std::vector<std::uint32_t> focused = table_.RecordsAt(focusedRow);
    table_.Sort(clicked, descending);
    ShowSortArrows();
    // This clears all marks, so they can be put back only after it.
    ShowRows();
    // The state serves as value and as mask, so setting the focus does not touch the selection.
    const auto mark = [this](const std::vector<std::uint32_t>& records, UINT state) {
        for (const std::size_t row : table_.RowsOf(records))
            ListView_SetItemState(list_, static_cast<int>(row), state, state);
    };
    mark(selected, LVIS_SELECTED);
    mark(focused, LVIS_FOCUSED);
}

// Each heading's format is read first and written back with only the arrow bits changed, which
// keeps its alignment. Clearing both bits everywhere removes the arrow from the column sorted
// before.
void CClientsWindow::ShowSortArrows() {
    HWND header = ListView_GetHeader(list_);
    for (int column = 0; column < static_cast<int>(kClientColumnCount); ++column) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        Header_GetItem(header, column, &item);
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (table_.SortColumn() == ColumnAt(column))
            item.fmt |= table_.SortDescending() ? HDF_SORTDOWN : HDF_SORTUP;
        Header_SetItem(header, column, &item);
    }
}

void CClientsWindow::ShowRows() {
    if (list_ == nullptr)
        return;
    // Index -1 means all rows. A virtual list keeps its selection by row number, so marks left in
    // place would fall on other records.
    ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    // While suspended only the list is emptied; the count's text still comes from the table.
    ListView_SetItemCountEx(list_, suspended_ ? 0 : static_cast<int>(table_.ShownCount()), 0);
    InvalidateRect(list_, nullptr, TRUE);
    SetWindowTextW(count_,
                   Widen(ShownOfTotalText(table_.ShownCount(), table_.TotalCount())).c_str());
}

void CClientsWindow::Show() {
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
}

// The flag must be set before ShowRows, which reads it to give the list zero rows.
// AfterStoreChange has to follow, or the list stays empty.
void CClientsWindow::BeforeStoreChange() {
    suspended_ = true;
    ShowRows();
}

// Time is set before the reload, and the flag is lifted only after it, so no row is read from the
// table's old state.
void CClientsWindow::AfterStoreChange() {
    table_.SetNow(document_.Peers().Now());
    table_.Reload();
    picture_.SetPicture(PictureOfCollection(document_.store, table_.Now()));
    suspended_ = false;
    // What was typed or ticked while the records were changing (a command's dialog was open)
    // counts now.
    const std::string search = WindowText(search_);
    // Compared first, so an unchanged search is not run over the whole collection again.
    if (search != searchText_)
        ApplySearch(search);
    const bool droppedOnly = SendMessageW(droppedOnly_, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (droppedOnly != table_.DroppedOnly())
        table_.SetDroppedOnly(droppedOnly);
    ShowRows();
}

// The text is remembered so that AfterStoreChange can tell whether the box has changed since.
void CClientsWindow::ApplySearch(const std::string& text) {
    searchText_ = text;
    table_.SetSearch(text);
}

// The search starts before the first row and goes on after each one found, so the rows come in
// ascending order; with no selection the result is empty.
std::vector<std::size_t> CClientsWindow::SelectedRows() const {
    std::vector<std::size_t> rows;
    for (int row = ListView_GetNextItem(list_, -1, LVNI_SELECTED); row != -1;
         row = ListView_GetNextItem(list_, row, LVNI_SELECTED))
        rows.push_back(static_cast<std::size_t>(row));
    return rows;
}

// With nothing selected the document is not asked. The clients are handed over by hash, not by row
// number, which means something only in this list's present order.
void CClientsWindow::RemoveSelected() {
    const std::vector<std::size_t> rows = SelectedRows();
    if (rows.empty())
        return;
    // The records stay as they are until the user's Yes, and nothing is drawn between the
    // removal and the reload.
    AfterRemoval(document_.RemoveClients(table_.HashesAt(rows)));
}

// No rows are handed over, so the selection, the search and the filter of the list play no part.
void CClientsWindow::RemoveDropped() {
    AfterRemoval(document_.RemoveDroppedClients());
}

// False, as when the user declines, leaves the table, the rows and the selection untouched.
void CClientsWindow::AfterRemoval(bool removed) {
    if (removed)
        AfterStoreChange();
    // The question's box gave the activation to the main window.
    if (IsWindowVisible(window_))
        SetForegroundWindow(window_);
}

std::string CClientsWindow::CountText() const {
    return WindowText(count_);
}
