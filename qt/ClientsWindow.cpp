/*
 * Shows the records of a credit store as a table that can be sorted, searched and filtered, with a
 * picture and a count beside it. The model answers the view from a CClientTable, which decides
 * what rows are shown; the window passes the search text and the check box to the model, then
 * refreshes the count. Around a change to the store, BeforeStoreChange empties the model and
 * AfterStoreChange reloads table, picture and count. The two removals go through the document,
 * reload afterwards, and emit StoreChanged if something was removed.
 */
#include "ClientsWindow.h"

#include "CollectionPictureView.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace {

// The section must lie in 0 to kClientColumnCount - 1, since it indexes the array unchecked:
// callers pass the column of a valid index, or test it first as sort does.
ClientColumn ColumnAt(int section) {
    return ClientColumns()[static_cast<std::size_t>(section)].column;
}

} // namespace

CClientsModel::CClientsModel(const CCreditStore& store, std::int64_t now, QObject* parent)
    : QAbstractTableModel(parent), table_(store, now) {}

// A valid parent means a cell, and cells have no children. While suspended the count is 0, so the
// view asks for no records of a store that is being changed.
int CClientsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || suspended_ ? 0 : static_cast<int>(table_.ShownCount());
}

int CClientsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kClientColumnCount);
}

QVariant CClientsModel::data(const QModelIndex& index, int role) const {
    if (suspended_ || !index.isValid())
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    if (role == Qt::DisplayRole)
        return QString::fromStdString(table_.CellText(row, ColumnAt(index.column())));
    if (role == Qt::ToolTipRole) {
        const std::string tip = table_.ToolTip(row, ColumnAt(index.column()));
        // An invalid QVariant tells the view to show no tool tip.
        return tip.empty() ? QVariant() : QVariant(QString::fromStdString(tip));
    }
    if (role == Qt::TextAlignmentRole) {
        // Numbers line up on the right; texts read from the left.
        const bool number = ClientColumns()[static_cast<std::size_t>(index.column())].alignRight;
        return QVariant::fromValue((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    return {};
}

QVariant CClientsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= static_cast<int>(kClientColumnCount))
        return {};
    return QString::fromLatin1(ClientColumns()[static_cast<std::size_t>(section)].heading);
}

void CClientsModel::sort(int column, Qt::SortOrder order) {
    // Column -1 is what the view passes when no heading carries the sort indicator; returning
    // leaves the rows in their present order.
    if (column < 0 || column >= static_cast<int>(kClientColumnCount))
        return;
    // Told as a sort of the rows: the headings then keep nothing of their columns across it.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // What the view keeps across the sort (the selection, the current row) follows its records
    // to their new rows: left on its rows, it would mark other records.
    const QModelIndexList kept = persistentIndexList();
    std::vector<std::size_t> rows;
    rows.reserve(static_cast<std::size_t>(kept.size()));
    for (const QModelIndex& index : kept)
        rows.push_back(static_cast<std::size_t>(index.row()));
    // Record numbers are taken while the rows still have their old meaning, then looked up again
    // after the sort. Positions must agree throughout: if kept[0] is row 0 with record 7, and the
    // sort puts record 7 in row 4, moved[0] is 4 and the index moves from row 0 to row 4 in the
    // same column.
    const std::vector<std::uint32_t> records = table_.RecordsAt(rows);
    table_.Sort(ColumnAt(column), order == Qt::DescendingOrder);
    const std::vector<std::size_t> moved = table_.RowsOf(records);
    QModelIndexList now;
    now.reserve(kept.size());
    for (qsizetype i = 0; i < kept.size(); ++i)
        now.append(index(static_cast<int>(moved[static_cast<std::size_t>(i)]), kept[i].column()));
    // This has to happen between the two layout signals, before the view reads its indexes again.
    changePersistentIndexList(kept, now);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// The reset makes the view drop its selection and current row; the model then stays empty until
// Reload.
void CClientsModel::Suspend() {
    beginResetModel();
    suspended_ = true;
    endResetModel();
}

// Also works without an earlier Suspend. The time is set first, so the table reloads with it, and
// the suspension is lifted before the reset ends, because the view asks for the row count then.
void CClientsModel::Reload(std::int64_t now) {
    beginResetModel();
    table_.SetNow(now);
    table_.Reload();
    suspended_ = false;
    endResetModel();
}

// A filter can change any row, so the whole model is reset, which also clears the selection.
void CClientsModel::SetSearch(const QString& text) {
    beginResetModel();
    table_.SetSearch(text.toStdString());
    endResetModel();
}

void CClientsModel::SetDroppedOnly(bool droppedOnly) {
    beginResetModel();
    table_.SetDroppedOnly(droppedOnly);
    endResetModel();
}

// ---------------------------------------------------------------------------------------------

CClientsWindow::CClientsWindow(CCreditDocument& document, QWidget* owner)
    : QWidget(owner, Qt::Window),
      model(new CClientsModel(document.store, document.Peers().Now(), this)),
      picture(new CCollectionPictureView(this)), tableView(new QTableView(this)),
      searchBox(new QLineEdit(this)),
      droppedOnly(new QCheckBox(QString::fromLatin1(ClientsViewText::kDroppedOnly), this)),
      removeSelected(new QPushButton(QString::fromLatin1(ClientsViewText::kRemoveSelected), this)),
      removeDropped(new QPushButton(QString::fromLatin1(ClientsViewText::kRemoveDropped), this)),
      countLabel(new QLabel(this)), document_(document) {
    setObjectName(QStringLiteral("clientsWindow"));
    setWindowTitle(QString::fromLatin1(ClientsViewText::kTitle));
    searchBox->setObjectName(QStringLiteral("searchBox"));
    searchBox->setPlaceholderText(QString::fromLatin1(ClientsViewText::kSearchCue));
    searchBox->setClearButtonEnabled(true);
    tableView->setObjectName(QStringLiteral("clientsTable"));
    // Until a heading is clicked, the rows stay in store order: no sort when sorting is
    // enabled.
    tableView->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    tableView->setSortingEnabled(true);
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tableView->verticalHeader()->hide();
    // Every row is one line of the font: the view then lays out millions of rows at once.
    tableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tableView->setWordWrap(false);
    tableView->horizontalHeader()->setStretchLastSection(true);
    // The row height is set before the rows come: set after, it is told to each of them.
    FitToFont();
    tableView->setModel(model);
    // The header has no sections until the model is set, so the first call could fix the row
    // height but no column width; this one sets the widths.
    FitToFont();

    auto* top = new QHBoxLayout;
    top->addWidget(searchBox, 1);
    top->addWidget(droppedOnly);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(countLabel, 1);
    bottom->addWidget(removeSelected);
    bottom->addWidget(removeDropped);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(picture);
    layout->addWidget(tableView, 1);
    layout->addLayout(bottom);

    // The count is read from the table, so it must follow the model's update.
    connect(searchBox, &QLineEdit::textChanged, this, [this](const QString& text) {
        model->SetSearch(text);
        ShowCount();
    });
    connect(droppedOnly, &QCheckBox::toggled, this, [this](bool on) {
        model->SetDroppedOnly(on);
        ShowCount();
    });
    connect(removeSelected, &QPushButton::clicked, this, &CClientsWindow::RemoveSelected);
    connect(removeDropped, &QPushButton::clicked, this, &CClientsWindow::RemoveDropped);
    const int width = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    int tableWidth = 0;
    for (int column = 0; column < static_cast<int>(kClientColumnCount); ++column)
        tableWidth += tableView->columnWidth(column);
    resize(tableWidth + width * 6, fontMetrics().height() * 30);
    ShowPicture();
    ShowCount();
}

void CClientsWindow::FitToFont() {
    // Measured on texts as wide as the column's widest, not on the rows: there may be millions.
    const QFontMetrics metrics = tableView->fontMetrics();
    const QFontMetrics headerMetrics = tableView->horizontalHeader()->fontMetrics();
    const int padding = metrics.horizontalAdvance(QStringLiteral("0000"));
    for (int column = 0; column < static_cast<int>(kClientColumnCount); ++column) {
        const auto c = static_cast<std::size_t>(column);
        const int text = metrics.horizontalAdvance(
            QString::fromStdString(WidestCellText(ClientColumns()[c].column)));
        const int heading =
            headerMetrics.horizontalAdvance(QString::fromLatin1(ClientColumns()[c].heading));
        // The wider of text and heading decides, plus four digits of padding: with digits 8 pixels
        // wide, a text of 120 and a heading of 90 give 152.
        tableView->setColumnWidth(column, std::max(text, heading) + padding);
    }
    // A third of the line height is added as spacing, so a font 15 pixels high gives rows of 20.
    tableView->verticalHeader()->setDefaultSectionSize(metrics.height() + metrics.height() / 3);
}

// Refitting replaces column widths the user has dragged.
void CClientsWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        FitToFont();
}

void CClientsWindow::BeforeStoreChange() {
    model->Suspend();
}

// The model is reloaded first, since the picture takes its time from the table and the count its
// numbers.
void CClientsWindow::AfterStoreChange() {
    model->Reload(document_.Peers().Now());
    ShowPicture();
    ShowCount();
}

QString CClientsWindow::CountText() const {
    return countLabel->text();
}

// The time is captured by value, so the picture uses the same moment as the table, while the store
// is read when the function is run.
void CClientsWindow::ShowPicture() {
    picture->SetPictureSource(
        [this, now = model->Table().Now()] { return PictureOfCollection(document_.store, now); });
}

void CClientsWindow::ShowCount() {
    const CClientTable& table = model->Table();
    countLabel->setText(
        QString::fromStdString(ShownOfTotalText(table.ShownCount(), table.TotalCount())));
}

void CClientsWindow::RemoveSelected() {
    std::vector<std::size_t> rows;
    for (const QModelIndex& index : tableView->selectionModel()->selectedRows())
        rows.push_back(static_cast<std::size_t>(index.row()));
    if (rows.empty())
        return;
    // The choice is handed on as hashes, because row numbers lose their meaning once the model is
    // reset.
    const std::vector<UserHash> chosen = model->Table().HashesAt(rows);
    // The records stay as they are until the user's Yes, and nothing is drawn between the
    // removal and the reload.
    const bool removed = document_.RemoveClients(chosen);
    // Reloads even if nothing was removed, which clears the selection too.
    AfterStoreChange();
    if (removed)
        emit StoreChanged();
}

// Neither the search nor the selection is passed on, so what is shown in the table does not narrow
// this removal.
void CClientsWindow::RemoveDropped() {
    const bool removed = document_.RemoveDroppedClients();
    AfterStoreChange();
    // Emitted after the reload, so that listeners find this window already up to date.
    if (removed)
        emit StoreChanged();
}
