#pragma once
// The report that fills the main window: the rows of the report-row table, with their labels
// laid out once; each refresh only rewrites the values.

#include "AppState.h"
#include "ReportRefresh.h"
#include "ReportRows.h"

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>

class QTreeWidget;

class CInfoView : public QWidget, public IStatsView {
    Q_OBJECT
  public:
    static constexpr int kRowCount = static_cast<int>(kReportRowCount);
    static constexpr int kColumnCount = 3;
    static constexpr int kValueColumn = 1;

    // Attaches itself to `state`, whose refreshes it shows from then on.
    CInfoView(CAppState& state, QWidget* parent);
    ~CInfoView() override;

    // Lays out the columns and the 16 rows, once.
    void SetupRows();
    // Writes the counters into the value column; lays out the rows first if needed.
    void UpdateValues() override;

    // Column widths for the current font: the reference widths scaled, and at least what the
    // heading and labels need.
    void FitColumnsToFont();
    // The size the list needs to show every row and every label in full, without scroll bars.
    QSize NeededSize() const;

    // The text of a cell as the user sees it (values noted by UpdateValues applied first).
    QString CellText(int row, int column);

    QTreeWidget* const listCtrl;
    bool rowsReady = false;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ApplyValues();
    void FitLastColumn();
    int NeededColumnWidth(int column) const;
    int WidestValueWidth() const;

    CAppState& state_;
    // What each value cell shows, as its RowValueKey, to skip unchanged texts. Every value row
    // starts as "0", which is what the table is laid out with.
    std::array<std::uint64_t, kRowCount> shown_{};
    int lastColumnMinimum_ = 0;
    CReportRefresh refresh_;
};
