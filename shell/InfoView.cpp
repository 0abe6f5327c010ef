#include "InfoView.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QTreeWidget>
#include <algorithm>

namespace {

struct Row {
    const char* label;   // column 0
    const char* value;   // column 1 at set-up
    const char* trailer; // column 2, or null
};

constexpr const char* kRule = "---------------------------";

constexpr std::array<Row, CInfoView::kRowCount> kRows{{
    {"Credit File Info", "", nullptr},
    {kRule, "", nullptr},
    {"Number of Clients", "0", nullptr},
    {"Clients with SUI", "0", nullptr},
    {"Clients with TIP", "0", nullptr},
    {"", "", nullptr},
    {"", "", nullptr},
    {"Import Info", "", nullptr},
    {kRule, "", nullptr},
    {"Clients", "0", nullptr},
    {"Clients with SUI", "0", nullptr},
    {"Clients with TIP", "0", nullptr},
    {"Empty Clients", "0", nullptr},
    {"", "", nullptr},
    {"", "0", "New Clients"},
    {"", "0", "Updated Clients"},
}};

constexpr int kInitialWidths[CInfoView::kColumnCount] = {120, 120, 80};

// During a long import the report is repainted at most this often, so the user sees it count.
constexpr qint64 kRepaintIntervalMs = 100;

// Counters are unsigned; a header claiming billions of records must not read as negative.
QString Number(std::uint32_t value) {
    return QString::number(value);
}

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
    listCtrl->setTextElideMode(Qt::ElideNone); // the rules of hyphens are cut, not ended in "..."
    listCtrl->header()->setSectionsClickable(false);
    listCtrl->header()->setStretchLastSection(false);
    listCtrl->setColumnCount(0);
    setFocusProxy(listCtrl);
    listCtrl->viewport()->installEventFilter(this);
    sinceRepaint_.start();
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
    header->setText(0, QStringLiteral("Description"));
    header->setText(1, QStringLiteral("Value"));
    header->setText(2, QString());
    header->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    listCtrl->setHeaderItem(header);
    for (int column = 0; column < kColumnCount; ++column)
        listCtrl->setColumnWidth(column, kInitialWidths[column]);

    QList<QTreeWidgetItem*> items;
    for (int row = 0; row < kRowCount; ++row) {
        auto* item = new QTreeWidgetItem;
        item->setText(0, QString::fromLatin1(kRows[row].label));
        item->setText(1, QString::fromLatin1(kRows[row].value));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        if (kRows[row].trailer != nullptr)
            item->setText(2, QString::fromLatin1(kRows[row].trailer));
        items.append(item);
    }
    listCtrl->addTopLevelItems(items);
    rowsReady = true;
    FitLastColumn();
}

void CInfoView::SetValue(int row, std::uint64_t shown, const QString& text) {
    listCtrl->topLevelItem(row)->setText(kValueColumn, text);
    shown_[row] = shown;
}

void CInfoView::SetNumber(int row, std::uint32_t value) {
    // Compared as numbers first, so an unchanged value costs no formatting.
    if (shown_[row] != value)
        SetValue(row, value, Number(value));
}

void CInfoView::UpdateValues() {
    if (!rowsReady)
        SetupRows();
    // This runs after every imported record, so it only notes that the values changed. They are
    // written when control is back in the event loop, before the list is painted, and while a
    // long command runs, every 100 ms, with an immediate repaint that handles no input.
    if (!pending_) {
        pending_ = true;
        QMetaObject::invokeMethod(this, &CInfoView::ApplyValues, Qt::QueuedConnection);
    }
    if (sinceRepaint_.elapsed() >= kRepaintIntervalMs) {
        sinceRepaint_.restart();
        ApplyValues();
        if (listCtrl->isVisible())
            listCtrl->viewport()->repaint();
    }
}

void CInfoView::ApplyValues() {
    if (!pending_)
        return;
    pending_ = false;
    const CreditStats& stats = state_.stats;
    SetNumber(2, stats.clientCount);
    SetNumber(3, stats.clientsWithSui);
    SetNumber(4, stats.clientsWithTip);
    // A file that stopped early shows its record count and what was read of it.
    const std::uint64_t clients = (std::uint64_t{stats.importTotal} << 32) | stats.importRead;
    if (shown_[9] != clients) {
        SetValue(9, clients,
                 stats.importTotal == stats.importRead
                     ? Number(stats.importTotal)
                     : Number(stats.importTotal) + QStringLiteral(" / ") +
                           Number(stats.importRead));
    }
    SetNumber(10, stats.importWithSui);
    SetNumber(11, stats.importWithTip);
    SetNumber(12, stats.importEmpty);
    SetNumber(14, stats.importNew);
    SetNumber(15, stats.importUpdated);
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

void CInfoView::FitLastColumn() {
    if (listCtrl->columnCount() < kColumnCount)
        return;
    // The last column takes the width left over; never less than nothing.
    const int inner = width() - 2 * listCtrl->frameWidth();
    const int rest = inner - listCtrl->columnWidth(0) - listCtrl->columnWidth(1);
    listCtrl->setColumnWidth(2, std::max(rest, 0));
}
