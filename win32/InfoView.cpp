#include "InfoView.h"

#include "WindowsText.h"

#include <algorithm>
#include <commctrl.h>

CInfoView::CInfoView(CAppState& state) : state_(state) {
    state_.AttachView(this);
}

CInfoView::~CInfoView() {
    if (state_.AttachedView() == this)
        state_.AttachView(nullptr);
}

bool CInfoView::Create(HWND parent, HINSTANCE instance) {
    parent_ = parent;
    // A sunken edge of its own; header items that are no sort buttons.
    // Its window text, which the list does not show, is the name assistive technology reads.
    list_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, Widen(kReportName).c_str(),
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_NOSORTHEADER | LVS_REPORT, 0,
                            0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)),
                            instance, nullptr);
    return list_ != nullptr;
}

void CInfoView::SetupRows(const std::array<int, kReportHeadings.size()>& columnWidths) {
    if (list_ == nullptr || rowsReady)
        return;
    // A click selects the whole row.
    ListView_SetExtendedListViewStyleEx(list_, 0, LVS_EX_FULLROWSELECT);

    for (int column = 0; column < static_cast<int>(kReportHeadings.size()); ++column) {
        std::wstring heading = Widen(kReportHeadings[column]);
        LVCOLUMNW info{};
        info.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        info.fmt = column == kValueColumn ? LVCFMT_RIGHT : LVCFMT_LEFT;
        info.cx = columnWidths[column];
        info.pszText = heading.data();
        info.iSubItem = column;
        ListView_InsertColumn(list_, column, &info);
    }

    const CreditStats zero{};
    const auto rows = ReportRows();
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        std::wstring label = Widen(rows[row].label);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = label.data();
        ListView_InsertItem(list_, &item);
        // Every counter starts at zero: "0" in a value row, nothing in the others.
        SetCell(row, kValueColumn, RowValueText(rows[row], zero));
        if (*rows[row].trailer != '\0')
            SetCell(row, 2, rows[row].trailer);
        shown_[row] = RowValueKey(rows[row], zero);
    }
    rowsReady = true;
    FitValueColumn();
}

void CInfoView::UpdateValues() {
    if (list_ == nullptr)
        return;
    // This runs after every imported record (CReportRefresh).
    const CReportRefresh::Noted noted = refresh_.Note();
    if (noted.queueWrite)
        PostMessageW(parent_, kApplyValuesMessage, 0, 0);
    if (noted.writeNow) {
        ApplyValues();
        if (IsWindowVisible(list_))
            UpdateWindow(list_); // paints now; handles no input
    }
}

void CInfoView::ApplyValues() {
    if (!rowsReady || !refresh_.TakePending())
        return;
    const CreditStats& stats = state_.stats;
    const auto rows = ReportRows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].value == RowValue::None)
            continue;
        // Compared as numbers first, so an unchanged value costs no formatting.
        const std::uint64_t key = RowValueKey(rows[row], stats);
        if (key == shown_[row])
            continue;
        shown_[row] = key;
        SetCell(static_cast<int>(row), kValueColumn, RowValueText(rows[row], stats));
    }
}

void CInfoView::SetCell(int row, int column, const std::string& text) {
    std::wstring wide = Widen(text);
    ListView_SetItemText(list_, row, column, wide.data());
}

void CInfoView::Move(const RECT& area) {
    if (list_ == nullptr)
        return;
    MoveWindow(list_, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    FitLastColumn();
}

void CInfoView::RescaleColumns(int numerator, int denominator) {
    if (list_ == nullptr || !rowsReady)
        return;
    for (int column = 0; column < 2; ++column)
        ListView_SetColumnWidth(
            list_, column, MulDiv(ListView_GetColumnWidth(list_, column), numerator, denominator));
    FitValueColumn();
}

void CInfoView::SetFont(HFONT font) {
    if (list_ != nullptr)
        SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    FitValueColumn();
}

int CInfoView::WidestValueWidth() const {
    std::wstring widest = Widen(WidestRowValueText());
    // A cell's text sits within the padding the list gives every subitem: the width of a blank
    // on either side, and a little more.
    const int blank = ListView_GetStringWidth(list_, L"  ");
    return ListView_GetStringWidth(list_, widest.c_str()) + blank + 6;
}

// The value column is never narrower than its widest value, so no digit is cut off; the list
// itself ends a text too long for a dragged column in "...".
void CInfoView::FitValueColumn() {
    if (list_ == nullptr || !rowsReady)
        return;
    const int widest = WidestValueWidth();
    if (ListView_GetColumnWidth(list_, kValueColumn) < widest)
        ListView_SetColumnWidth(list_, kValueColumn, widest);
    FitLastColumn();
}

// The last column takes the width left over, never less than nothing. The fixed columns keep
// whatever width they have, also one the user dragged.
void CInfoView::FitLastColumn() {
    if (list_ == nullptr || !rowsReady)
        return;
    RECT client{};
    GetClientRect(list_, &client);
    const int rest =
        client.right - ListView_GetColumnWidth(list_, 0) - ListView_GetColumnWidth(list_, 1);
    ListView_SetColumnWidth(list_, 2, std::max(rest, 0));
}

std::string CInfoView::CellText(int row, int column) {
    ApplyValues();
    wchar_t text[256] = {};
    ListView_GetItemText(list_, row, column, text, 256);
    return Utf8FromUtf16(text);
}

int CInfoView::RowCount() const {
    return list_ != nullptr ? ListView_GetItemCount(list_) : 0;
}
