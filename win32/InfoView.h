#pragma once
// The report that fills the main window: a report-style list view of the 16 rows of the report
// table. The rows and labels are laid out once; each refresh only rewrites the values.

#include "AppState.h"
#include "ReportRefresh.h"
#include "ReportRows.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <windows.h>

class CInfoView : public IStatsView {
  public:
    static constexpr int kListId = 100;
    static constexpr int kValueColumn = 1;
    // Posted to the parent when values changed; the parent calls ApplyValues.
    static constexpr UINT kApplyValuesMessage = WM_APP + 1;

    // Attaches itself to `state`, whose refreshes it shows from then on.
    explicit CInfoView(CAppState& state);
    ~CInfoView() override;
    CInfoView(const CInfoView&) = delete;
    CInfoView& operator=(const CInfoView&) = delete;

    // The list control, a child of `parent`. False when it could not be created.
    bool Create(HWND parent, HINSTANCE instance);
    HWND Handle() const { return list_; }

    // Lays out the columns, with their first widths in pixels, and the 16 rows, once.
    void SetupRows(const std::array<int, kReportHeadings.size()>& columnWidths);
    // Notes that the counters changed; the cells are written as CReportRefresh says.
    void UpdateValues() override;
    // Writes the values noted by UpdateValues into the cells.
    void ApplyValues();

    // The list covers `area` of its parent; the last column takes the width left over.
    void Move(const RECT& area);
    // After a DPI change: the fixed columns keep their share of the width.
    void RescaleColumns(int numerator, int denominator);
    void SetFont(HFONT font);

    // How often a long command shows the values.
    void SetRefreshInterval(std::chrono::milliseconds interval) { refresh_.SetInterval(interval); }

    // The text of a cell as the user sees it (noted values applied first).
    std::string CellText(int row, int column);
    int RowCount() const;

    bool rowsReady = false;

  private:
    void SetCell(int row, int column, const std::string& text);
    void FitLastColumn();
    void FitValueColumn();
    int WidestValueWidth() const;

    CAppState& state_;
    HWND list_ = nullptr;
    HWND parent_ = nullptr;
    // What each value cell shows, as RowValueKey, to skip unchanged texts.
    std::array<std::uint64_t, kReportRowCount> shown_{};
    CReportRefresh refresh_;
};
