// The clients view through its real widgets: opened from its menu, its key and the report,
// sorted by a click on a heading, searched, narrowed to what the peers drop, removing records
// after the question, and following an import.

#include "ClientsWindow.h"

#include "ClientsViewAtFont.h"
#include "CollectionPictureView.h"
#include "CommandIds.h"
#include "CommandTable.h"
#include "ShellFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <filesystem>

namespace {

// ImportFive writes a file and imports it through the frame, Open triggers the menu's action, and
// Cell and Rows read the model behind the table. Cell and Rows dereference frame->clientsWindow,
// so a test opens the view before it calls them. The import itself may come before or after the
// opening, and the tests use both orders.
class ClientsWindowTest : public ShellTest {
  protected:
    // Three records the peers keep at the scripted clock and two they drop.
    void ImportFive() {
        auto records = SampleRecords(3);
        // Both dropped records have the digits ab in their hash, one at the start and one in the
        // second byte. A search for "ab" therefore finds these two, and "abcd" finds the first
        // alone.
        records.push_back(MakeRecord({.hash = HashOf({0xab, 0xcd}), .uploaded = 9, .lastSeen = 0}));
        records.push_back(MakeRecord({.hash = HashOf({0x01, 0xab}), .uploaded = 1, .lastSeen = 0}));
        WriteBytes(folder / "clients.met", NewMetBytes(records));
        Import(folder / "clients.met");
        // Drops the boxes that the import left, so that a test finds its own question at index 0.
        dialogs.Clear();
    }
    CClientsWindow* Open() {
        frame->CommandAction(CommandId::kShowClients)->trigger();
        return frame->clientsWindow;
    }
    // Reads the display text at a row as the view orders it now. After a sort or a filter the same
    // row number can stand for another record.
    QString Cell(int row, int column) const {
        const QAbstractItemModel* model = frame->clientsWindow->tableView->model();
        return model->data(model->index(row, column)).toString();
    }
    int Rows() const { return frame->clientsWindow->tableView->model()->rowCount(); }
};

TEST_F(ClientsWindowTest, OpensFromItsMenuItsKeyAndTheReport) {
    frame->show();
    Activate();
    // Qt delivers a shortcut to the active window, which is why the frame is shown and activated
    // before the key.
    QTest::keyClick(frame, Qt::Key_L, Qt::ControlModifier);
    ASSERT_NE(frame->clientsWindow, nullptr);
    EXPECT_TRUE(frame->clientsWindow->isVisible());
    // A window of its own that still has a parent: Qt then destroys it together with the frame.
    EXPECT_TRUE(frame->clientsWindow->isWindow());
    EXPECT_EQ(frame->clientsWindow->parentWidget(), frame) << "closed with the main window";
    // Hidden before the next way of opening, or isVisible() would still be true from this one.
    frame->clientsWindow->hide();

    // An item view takes its mouse events on the viewport. Without a position the click lands in
    // the middle of it.
    QTest::mouseDClick(frame->infoView->listCtrl->viewport(), Qt::LeftButton);
    EXPECT_TRUE(frame->clientsWindow->isVisible());
    frame->clientsWindow->hide();

    // The item of the table's View menu.
    QAction* item = frame->CommandAction(CommandId::kShowClients);
    ASSERT_NE(item, nullptr);
    const Command* command = FindCommand(CommandId::kShowClients);
    // value(0) gives null for an empty menu, so a missing item fails the comparison instead of
    // reading past the list.
    EXPECT_EQ(frame->Menu(command->menu)->actions().value(0), item);
    item->trigger();
    EXPECT_TRUE(frame->clientsWindow->isVisible());
}

TEST_F(ClientsWindowTest, FollowsAnImportAndShowsEachRecordsCells) {
    // Opened while the collection is still empty: the rows after ImportFive() can then come only
    // from the view following the change.
    CClientsWindow* view = Open();
    EXPECT_EQ(view->windowTitle(), ClientsViewText::kTitle);
    EXPECT_EQ(view->droppedOnly->text(), ClientsViewText::kDroppedOnly);
    EXPECT_EQ(view->removeSelected->text(), ClientsViewText::kRemoveSelected);
    EXPECT_EQ(view->removeDropped->text(), ClientsViewText::kRemoveDropped);
    EXPECT_EQ(view->searchBox->placeholderText(), ClientsViewText::kSearchCue);
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(view->CountText(), "0 of 0 clients");
    ImportFive();
    EXPECT_EQ(Rows(), 5);
    EXPECT_EQ(view->CountText(), "5 of 5 clients");
    for (int column = 0; column < static_cast<int>(kClientColumnCount); ++column)
        EXPECT_EQ(view->tableView->model()->headerData(column, Qt::Horizontal).toString(),
                  ClientColumns()[static_cast<std::size_t>(column)].heading);
    view->searchBox->setText("abcd");
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 0), "abcd0000000000000000000000000000");
    // The cell holds the short form of the size, and the tooltip of the same cell the exact count.
    EXPECT_EQ(Cell(0, 1), "9 B");
    EXPECT_EQ(
        view->tableView->model()->data(view->tableView->model()->index(0, 1), Qt::ToolTipRole),
        "9 bytes");
    EXPECT_EQ(Cell(0, 7), "dropped: not seen for 150 days");
}

TEST_F(ClientsWindowTest, SortsByAClickOnAHeadingAndNarrowsBySearchAndFilter) {
    // Imported before the view exists, the reverse of the test above: here the view has to fill
    // itself from a collection that is already there.
    ImportFive();
    CClientsWindow* view = Open();
    view->resize(1200, 600);
    EXPECT_EQ(view->model->Table().SortColumn(), std::nullopt) << "store order until a click";
    QHeaderView* header = view->tableView->horizontalHeader();
    // The middle of the heading, because a press near its edge would take hold of the resize
    // handle instead of sorting.
    const int x = header->sectionViewportPosition(0) + header->sectionSize(0) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    EXPECT_EQ(view->model->Table().SortColumn(), ClientColumn::Hash);
    QStringList hashes;
    for (int row = 0; row < Rows(); ++row)
        hashes << Cell(row, 0);
    QStringList sorted = hashes;
    std::sort(sorted.begin(), sorted.end());
    // Either direction is accepted for the first click, as long as the rows agree with the
    // direction that the table reports.
    EXPECT_EQ(hashes, view->model->Table().SortDescending()
                          ? QStringList(sorted.rbegin(), sorted.rend())
                          : sorted);

    // Typed in capitals while the hashes are shown in small letters, and found inside a hash as
    // well as at its start: abcd... and 01ab... both match.
    QTest::keyClicks(view->searchBox, "AB");
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(view->CountText(), "2 of 5 clients");
    // The search has to go before the filter is tried. It matches the same two records that the
    // peers drop, so with it in place the count of 2 would say nothing about the check box.
    view->searchBox->clear();
    view->droppedOnly->click();
    EXPECT_EQ(Rows(), 2);
    for (int row = 0; row < Rows(); ++row)
        EXPECT_TRUE(Cell(row, 7).startsWith("dropped")) << row;
}

// The selected records stay selected as the rows move under them, and a removal then takes
// them, not the records that came to their rows.
TEST_F(ClientsWindowTest, ASortKeepsTheSelectionOnItsRecords) {
    ImportFive();
    CClientsWindow* view = Open();
    view->tableView->selectRow(1);
    const QString chosen = Cell(1, 0);
    // Both directions, so that the record has to move: row p of five in one order is row 4 - p in
    // the other, which differs for all but the middle row.
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        view->tableView->sortByColumn(0, order);
        const QModelIndexList selected = view->tableView->selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(Cell(selected[0].row(), 0), chosen) << order;
        // The current index has to move with the selection, since the keyboard goes on from there.
        EXPECT_EQ(view->tableView->currentIndex().row(), selected[0].row());
    }
    // The answer is set before the click, because the question is asked and answered before
    // click() returns.
    dialogs.AnswerYes();
    view->removeSelected->click();
    ASSERT_EQ(Rows(), 4);
    for (int row = 0; row < Rows(); ++row)
        EXPECT_NE(Cell(row, 0), chosen);
}

TEST_F(ClientsWindowTest, RemovesTheSelectedRowsOnlyAfterYes) {
    ImportFive();
    CClientsWindow* view = Open();
    // By hash, down, so that the first two rows are records the peers keep.
    view->tableView->sortByColumn(0, Qt::DescendingOrder);
    view->tableView->selectRow(0);
    const QString first = Cell(0, 0);
    dialogs.AnswerNo();
    view->removeSelected->click();
    EXPECT_EQ(Rows(), 5);
    // Stops the test here if no question came, as the next lines read element 0.
    ASSERT_EQ(dialogs.Boxes(AppBox::Kind::Question).size(), 1u);
    EXPECT_EQ(dialogs.Boxes(AppBox::Kind::Question)[0].text,
              "Remove 1 client from the collection ?");
    EXPECT_TRUE(NoIsDefault(dialogs.Boxes(AppBox::Kind::Question)[0].question.value()));

    dialogs.Clear();
    view->tableView->selectRow(0);
    dialogs.AnswerYes();
    view->removeSelected->click();
    EXPECT_EQ(Rows(), 4);
    EXPECT_EQ(view->CountText(), "4 of 4 clients");
    EXPECT_NE(Cell(0, 0), first);
    // The removal has to reach the report in the main window too, and leave the collection marked
    // as unsaved.
    EXPECT_EQ(Value(&CreditStats::clientCount), "4");
    EXPECT_FALSE(app->appState.isSaved);

    dialogs.Clear();
    dialogs.AnswerYes();
    view->removeDropped->click();
    EXPECT_EQ(dialogs.Boxes(AppBox::Kind::Question)[0].text,
              "Remove the 2 clients that eMule and aMule would drop from the collection ?");
    // Four were left and two of them are dropped. That two remain also shows that the first
    // removal took a record the peers keep.
    EXPECT_EQ(Rows(), 2);
}

TEST_F(ClientsWindowTest, ScreenshotsAtASmallAndALargeFont) {
    ImportFive();
    CClientsWindow* view = Open();
    // QImage::save does not create folders, so the target has to exist first.
    std::filesystem::create_directories(RATIOBOOKS_SCREENSHOT_DIR);
    // The width check in this loop leaves out the last column.
    for (const int points : {8, 16}) {
        ShowClientsViewAtFont(*view, points, 20);
        // Every column is wide enough for its texts.
        for (int row = 0; row < Rows(); ++row)
            for (int column = 0; column + 1 < static_cast<int>(kClientColumnCount); ++column)
                EXPECT_LE(view->tableView->fontMetrics().horizontalAdvance(Cell(row, column)),
                          view->tableView->columnWidth(column))
                    << points << " pt, row " << row << ", column " << column;
        // As a person sees it once the window has settled, its picture drawn: a grab just
        // after opening would be the picture's first paint, before it is worked out.
        QApplication::processEvents();
        // Taken after the events have run, so that the picture has been worked out; PictureDue()
        // below confirms it.
        const QImage shot = view->grab().toImage();
        EXPECT_FALSE(view->picture->PictureDue());
        const std::string path = std::string(RATIOBOOKS_SCREENSHOT_DIR) + "/clients-" +
                                 std::to_string(points) + "pt.png";
        ASSERT_TRUE(shot.save(QString::fromStdString(path)));
        EXPECT_TRUE(FileExists(path));
    }
}

} // namespace
