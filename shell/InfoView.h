#pragma once
// The report that fills the main window: the ten statistics counters in a fixed table of 16
// rows. The rows and labels are laid out once; each refresh only rewrites the values.

#include "AppState.h"

#include <QElapsedTimer>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>

class QTreeWidget;

class CInfoView : public QWidget, public IStatsView {
    Q_OBJECT
  public:
    static constexpr int kRowCount = 16;
    static constexpr int kColumnCount = 3;
    static constexpr int kValueColumn = 1;

    // Attaches itself to `state`, whose refreshes it shows from then on.
    CInfoView(CAppState& state, QWidget* parent);
    ~CInfoView() override;

    // Lays out the columns and the 16 rows, once.
    void SetupRows();
    // Writes the counters into the value column; lays out the rows first if needed.
    void UpdateValues() override;

    // The text of a cell as the user sees it (values noted by UpdateValues applied first).
    QString CellText(int row, int column);

    QTreeWidget* const listCtrl;
    bool rowsReady = false;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void SetValue(int row, std::uint64_t shown, const QString& text);
    void SetNumber(int row, std::uint32_t value);
    void ApplyValues();
    void FitLastColumn();

    CAppState& state_;
    // What each value cell shows, as a number (row 9: total and read), to skip unchanged texts.
    // Every value row starts as "0", which is what the table is laid out with.
    std::array<std::uint64_t, kRowCount> shown_{};
    bool pending_ = false; // counters changed since the values were last written
    QElapsedTimer sinceRepaint_;
};
