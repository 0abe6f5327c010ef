#pragma once
// The clients view: a second window of the program with one row per record of the collection,
// sorted by any column, searched by part of the user hash, narrowed to the records eMule and
// aMule will drop, and the removal of chosen records. The rows come from the application's
// clients table through a Qt model, so only the rows on screen are ever drawn.

#include "ClientTable.h"
#include "CreditDocument.h"

#include <QAbstractTableModel>
#include <QWidget>
#include <memory>

class CCollectionPictureView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// The clients table as a Qt model. While the store is about to change (Suspend), it shows no
// rows, so that no view reads a record that the change frees.
class CClientsModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    CClientsModel(const CCreditStore& store, std::int64_t now, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

    void Suspend();
    // Takes the store again, keeping the sort, the search and the filter.
    void Reload(std::int64_t now);
    void SetSearch(const QString& text);
    void SetDroppedOnly(bool droppedOnly);

    const CClientTable& Table() const { return table_; }

  private:
    CClientTable table_;
    bool suspended_ = false;
};

class CClientsWindow : public QWidget {
    Q_OBJECT
  public:
    // A window of its own, owned by `owner` (the main window) and closed with it.
    CClientsWindow(CCreditDocument& document, QWidget* owner);

    // Before and after anything that may change the store: the rows follow the collection.
    void BeforeStoreChange();
    void AfterStoreChange();

    // "12 of 100 clients", as shown under the list.
    QString CountText() const;

    // Remove selected and remove all the peers would drop, each after the document's question.
    void RemoveSelected();
    void RemoveDropped();

    CClientsModel* const model;
    CCollectionPictureView* const picture; // above the list
    QTableView* const tableView;
    QLineEdit* const searchBox;
    QCheckBox* const droppedOnly;
    QPushButton* const removeSelected;
    QPushButton* const removeDropped;
    QLabel* const countLabel;

  signals:
    // The collection changed here (a removal): the main window updates its commands.
    void StoreChanged();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void ShowCount();
    // The picture of the collection as it is now, after the rows are painted.
    void ShowPicture();
    // Each column as wide as its widest likely text in the current font; rows one line high.
    void FitToFont();

    CCreditDocument& document_;
};
