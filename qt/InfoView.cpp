#include "InfoView.h"

#include "FontScale.h"
#include "ReportRows.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>

namespace {

QString Latin1(const char* text) {
    return QString::fromLatin1(text);
}

// Text too wide for its cell ends in "..." so no digit is lost unseen; only the rules of hyphens,
// which are decoration, are cut at the edge.
class CRuleDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->text == QLatin1String(kReportRule))
            option->textElideMode = Qt::ElideNone;
    }
};

} // namespace

CInfoView::CInfoView(CAppState& state, QWidget* parent)
    : QWidget(parent), listCtrl(new QTreeWidget(this)), state_(state) {
    listCtrl->setObjectName(QStringLiteral("listCtrl"));
    listCtrl->setRootIsDecorated(false);
    listCtrl->setItemsExpandable(false);
    listCtrl->setUniformRowHeights(true);
    listCtrl->setSortingEnabled(false);
    listCtrl->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listCtrl->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listCtrl->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listCtrl->setTextElideMode(Qt::ElideRight);
    listCtrl->setItemDelegate(new CRuleDelegate(listCtrl));
    listCtrl->setAccessibleName(QString::fromLatin1(kReportName));
    listCtrl->header()->setSectionsClickable(false);
    listCtrl->header()->setStretchLastSection(false);
    listCtrl->setColumnCount(0);
    setFocusProxy(listCtrl);
    listCtrl->viewport()->installEventFilter(this);
    state_.AttachView(this);
}

CInfoView::~CInfoView() {
    if (state_.AttachedView() == this)
        state_.AttachView(nullptr);
}

void CInfoView::SetupRows() {
    if (rowsReady)
        return;
    // A click selects the whole row.
    listCtrl->setSelectionBehavior(QAbstractItemView::SelectRows);
    listCtrl->setAllColumnsShowFocus(true);

    listCtrl->setColumnCount(kColumnCount);
    auto* header = new QTreeWidgetItem;
    for (int column = 0; column < kColumnCount; ++column)
        header->setText(column, Latin1(kReportHeadings[column]));
    header->setTextAlignment(kValueColumn, Qt::AlignRight | Qt::AlignVCenter);
    listCtrl->setHeaderItem(header);
    // Every value row is laid out as "0", what the counters read at start-up.
    const CreditStats zero{};
    QList<QTreeWidgetItem*> items;
    for (const ReportRow& row : ReportRows()) {
        auto* item = new QTreeWidgetItem;
        item->setText(0, Latin1(row.label));
        item->setText(kValueColumn, QString::fromStdString(RowValueText(row, zero)));
        item->setTextAlignment(kValueColumn, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(2, Latin1(row.trailer));
        items.append(item);
    }
    listCtrl->addTopLevelItems(items);
    rowsReady = true;
    FitColumnsToFont();
}

void CInfoView::UpdateValues() {
    if (!rowsReady)
        SetupRows();
    // This runs after every imported record (CReportRefresh); the values are also written before
    // the list is painted.
    const CReportRefresh::Noted noted = refresh_.Note();
    if (noted.queueWrite)
        QMetaObject::invokeMethod(this, &CInfoView::ApplyValues, Qt::QueuedConnection);
    if (noted.writeNow) {
        ApplyValues();
        if (listCtrl->isVisible())
            listCtrl->viewport()->repaint();
    }
}

void CInfoView::ApplyValues() {
    if (!refresh_.TakePending())
        return;
    const CreditStats& stats = state_.stats;
    const auto rows = ReportRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ReportRow& row = rows[i];
        if (row.value == RowValue::None)
            continue;
        // Compared as numbers first, so an unchanged value costs no formatting.
        const std::uint64_t key = RowValueKey(row, stats);
        if (shown_[i] != key) {
            listCtrl->topLevelItem(static_cast<int>(i))
                ->setText(kValueColumn, QString::fromStdString(RowValueText(row, stats)));
            shown_[i] = key;
        }
    }
}

bool CInfoView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == listCtrl->viewport() && event->type() == QEvent::Paint)
        ApplyValues();
    return QWidget::eventFilter(watched, event);
}

QString CInfoView::CellText(int row, int column) {
    ApplyValues();
    const QTreeWidgetItem* item = listCtrl->topLevelItem(row);
    return item != nullptr ? item->text(column) : QString();
}

void CInfoView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    listCtrl->setGeometry(0, 0, width(), height());
    FitLastColumn();
}

// What a column needs to show its heading and every label in full. The rules of hyphens are
// decoration: they are cut at the column's edge, not counted.
int CInfoView::NeededColumnWidth(int column) const {
    auto* view = static_cast<const QAbstractItemView*>(listCtrl);
    int needed = listCtrl->header()->sectionSizeHint(column);
    for (int row = 0; row < listCtrl->topLevelItemCount(); ++row) {
        if (listCtrl->topLevelItem(row)->text(column) == QLatin1String(kReportRule))
            continue;
        needed =
            std::max(needed, view->sizeHintForIndex(listCtrl->model()->index(row, column)).width());
    }
    return needed;
}

// The widest value the column can show, in the cell's own margins.
int CInfoView::WidestValueWidth() const {
    auto* view = static_cast<const QAbstractItemView*>(listCtrl);
    const auto row = static_cast<int>(ReportRowOf(&CreditStats::clientCount).value_or(0));
    const QModelIndex cell = listCtrl->model()->index(row, kValueColumn);
    // Measured as the style lays text out: in fractions of a pixel, rounded up.
    const QFontMetricsF metrics(listCtrl->font());
    const auto width = [&metrics](const QString& text) {
        return static_cast<int>(std::ceil(metrics.horizontalAdvance(text)));
    };
    const int margins = view->sizeHintForIndex(cell).width() - width(cell.data().toString());
    return margins + width(QString::fromStdString(WidestRowValueText()));
}

void CInfoView::FitColumnsToFont() {
    if (listCtrl->columnCount() < kColumnCount)
        return;
    // The widths are given for the reference font and grow with the font; never narrower than
    // the texts need, and the value column as wide as its widest value.
    const FontScale scale = ScaleFromReference(listCtrl->font());
    for (int column = 0; column < kColumnCount - 1; ++column)
        listCtrl->setColumnWidth(
            column, std::max(scale.Width(kReportColumnWidths[column]), NeededColumnWidth(column)));
    listCtrl->setColumnWidth(kValueColumn,
                             std::max(listCtrl->columnWidth(kValueColumn), WidestValueWidth()));
    lastColumnMinimum_ =
        std::max(scale.Width(kReportColumnWidths[kColumnCount - 1]), NeededColumnWidth(2));
    FitLastColumn();
}

QSize CInfoView::NeededSize() const {
    auto* view = static_cast<const QAbstractItemView*>(listCtrl);
    const int frame = 2 * listCtrl->frameWidth();
    int height = listCtrl->header()->sizeHint().height() + frame;
    for (int row = 0; row < listCtrl->topLevelItemCount(); ++row)
        height += view->sizeHintForRow(row);
    const int width =
        listCtrl->columnWidth(0) + listCtrl->columnWidth(1) + lastColumnMinimum_ + frame;
    return {width, height};
}

void CInfoView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        FitColumnsToFont();
}

void CInfoView::FitLastColumn() {
    if (listCtrl->columnCount() < kColumnCount)
        return;
    // The last column takes the width left over; never less than nothing.
    const int inner = width() - 2 * listCtrl->frameWidth();
    const int rest = inner - listCtrl->columnWidth(0) - listCtrl->columnWidth(1);
    listCtrl->setColumnWidth(2, std::max(rest, 0));
}
