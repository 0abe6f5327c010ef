// The clients view through its real controls: opened from its menu item, its key and a
// double-click on the report, owned by the main window and closed with it; its virtual list's
// columns, cells and tips as the clients table makes them; sorted by a click on a heading,
// searched by typing, narrowed by its check box, removing records after the question, and
// following an import, New and Open.

#include "CommandIds.h"
#include "CreditFileBytes.h"
#include "UserPrompts.h"
#include "WindowFixture.h"
#include "WindowsText.h"

#include <algorithm>
#include <commctrl.h>
#include <ctime>
#include <numeric>
#include <set>
#include <vector>

namespace Id = CommandId;

namespace {

// The buffer holds 255 characters and the ending zero; a longer title comes back cut.
std::string TextOf(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return Utf8FromUtf16(text);
}

// Drives the view with window messages and reads the outcome back from its controls. View() and
// the helpers built on it dereference the frame's view unchecked, so a test calls Open() before
// using them. ImportFive() may come before or after Open().
class ClientsWindowTest : public WindowTest {
  protected:
    // Three records the peers keep now and two they drop: one never seen, one without transfers.
    void ImportFive() {
        // Times are counted back from the real clock, since a fixed date would grow older with
        // each run and change what the peers make of the record.
        const auto now = static_cast<std::uint32_t>(std::time(nullptr));
        std::vector<CreditRecord> records;
        // Gives uploads of 1000, 4000 and 9000 bytes, last seen one, two and three days ago. With
        // the 9 and 0 bytes below, all five uploads differ, so a sort by them has just one right
        // order.
        for (std::uint32_t i = 1; i <= 3; ++i)
            records.push_back(MakeRecord({.hash = HashFor(i),
                                          .uploaded = 1000u * i * i,
                                          .downloaded = 7u * i,
                                          .lastSeen = now - 86400u * i,
                                          .suiSize = 76,
                                          .suiFill = 0x5A}));
        // Both of these hashes contain "ab", one at its start and one after two digits; the search
        // test counts on that.
        records.push_back(MakeRecord({.hash = HashOf({0xab, 0xcd}), .uploaded = 9, .lastSeen = 0}));
        records.push_back(MakeRecord({.hash = HashOf({0x01, 0xab}), .lastSeen = now}));
        WriteBytes(folder / "clients.met", NewMetBytes(records));
        Import(folder / "clients.met");
        // Tests count the boxes their own actions raise, so what the import left must not be among
        // them.
        dialogs.Clear();
    }
    CClientsWindow& Open() {
        Menu(Id::kShowClients);
        CClientsWindow* view = Frame().ClientsView();
        EXPECT_NE(view, nullptr);
        return *view;
    }
    CClientsWindow& View() { return *Frame().ClientsView(); }
    HWND List() { return View().List(); }
    int Rows() { return ListView_GetItemCount(List()); }
    // Asks the control, not the table, so the text is what the list would show. TableCell() gives
    // the table's own answer to compare with it.
    std::string Cell(int row, int column) {
        wchar_t text[256] = {};
        ListView_GetItemText(List(), row, column, text, 256);
        return Utf8FromUtf16(text);
    }
    std::string TableCell(int row, ClientColumn column) {
        return View().Table().CellText(static_cast<std::size_t>(row), column);
    }
    std::string CountText() { return View().CountText(); }
    // A click on a heading, as the list's header tells the list of it.
    void ClickHeading(int column) {
        // Sent to the list because it is the header's parent; the list then tells its own parent
        // of a column click, which is where the view hears of it.
        HWND header = ListView_GetHeader(List());
        NMHEADERW click{};
        click.hdr.hwndFrom = header;
        click.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(header));
        click.hdr.code = HDN_ITEMCLICKW;
        click.iItem = column;
        SendMessageW(List(), WM_NOTIFY, click.hdr.idFrom, reinterpret_cast<LPARAM>(&click));
        Pump();
    }
    // HDF_SORTUP, HDF_SORTDOWN, or 0 when the heading has no arrow.
    int SortArrow(int column) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        Header_GetItem(ListView_GetHeader(List()), column, &item);
        return item.fmt & (HDF_SORTUP | HDF_SORTDOWN);
    }
    // BM_CLICK acts as a press and release of the mouse, so the button notifies its parent and an
    // automatic check box changes its tick.
    void Click(HWND button) {
        SendMessageW(button, BM_CLICK, 0, 0);
        Pump();
    }
    // One WM_CHAR for each char, so the text must be plain ASCII. The letters go in at the caret:
    // a second call types on after the first and does not replace it.
    void Type(HWND edit, const std::string& text) {
        for (const char c : text)
            SendMessageW(edit, WM_CHAR, static_cast<WPARAM>(c), 1);
        Pump();
    }
    // Adds to the selection; rows already selected stay selected.
    void SelectRows(std::initializer_list<int> rows) {
        for (const int row : rows)
            ListView_SetItemState(List(), row, LVIS_SELECTED, LVIS_SELECTED);
    }
    // Column 0 shows the hash, which names a record wherever a sort or a filter puts its row.
    std::set<std::string> ShownHashes() {
        std::set<std::string> hashes;
        for (int row = 0; row < Rows(); ++row)
            hashes.insert(Cell(row, 0));
        return hashes;
    }
};

// Serves as a list column index as well, so the enum has to number the columns in the order the
// list shows them.
constexpr int kUploaded = static_cast<int>(ClientColumn::Uploaded);

} // namespace

// Takes each way in turn and hides the view in between, so that every check of visibility proves
// the way just used.
TEST_F(ClientsWindowTest, OpensFromItsMenuItsKeyAndTheReportAndClosesWithTheMainWindow) {
    CClientsWindow& view = Open();
    HWND clients = view.Handle();
    ASSERT_NE(clients, nullptr);
    EXPECT_TRUE(IsWindowVisible(clients));
    // Windows destroys an owned window together with its owner, which the last check here relies
    // on.
    EXPECT_EQ(GetWindow(clients, GW_OWNER), Window());
    EXPECT_EQ(TextOf(clients), ClientsViewText::kTitle);
    // Its close box only hides it; it comes back as it was.
    SendMessageW(clients, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(clients));
    Key('L', true);
    EXPECT_TRUE(IsWindowVisible(clients));
    // The same handle shows that the window was only hidden, not made anew.
    EXPECT_EQ(Frame().ClientsView()->Handle(), clients);

    SendMessageW(clients, WM_CLOSE, 0, 0);
    HWND report = Frame().InfoView().Handle();
    RECT row{};
    ListView_GetItemRect(report, 1, &row, LVIR_BOUNDS);
    // A point just inside the row's top left corner, in the report's client coordinates, as mouse
    // messages carry them.
    SendMessageW(report, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(row.left + 5, row.top + 2));
    Pump();
    EXPECT_TRUE(IsWindowVisible(clients));

    SendMessageW(Window(), WM_CLOSE, 0, 0); // nothing unsaved: no question
    Pump();
    EXPECT_FALSE(IsWindow(Window()));
    EXPECT_FALSE(IsWindow(clients));
}

TEST_F(ClientsWindowTest, ColumnsCellsAndTipsAreTheTablesAndFollowAnImportNewAndOpen) {
    CClientsWindow& view = Open();
    const LONG_PTR style = GetWindowLongPtrW(List(), GWL_STYLE);
    // With LVS_OWNERDATA the list keeps no cell texts and asks its parent for each one, so the
    // cells read below come from the view at that moment.
    EXPECT_NE(style & LVS_OWNERDATA, 0);
    EXPECT_NE(style & LVS_REPORT, 0);
    for (int column = 0; column < static_cast<int>(kClientColumnCount); ++column) {
        const ClientColumnInfo& info = ClientColumns()[static_cast<std::size_t>(column)];
        wchar_t heading[64] = {};
        LVCOLUMNW item{};
        item.mask = LVCF_TEXT | LVCF_FMT;
        item.pszText = heading;
        item.cchTextMax = 64;
        ASSERT_TRUE(ListView_GetColumn(List(), column, &item));
        EXPECT_EQ(Utf8FromUtf16(heading), info.heading);
        // The mask leaves only the alignment and drops other format bits, such as those for
        // images.
        EXPECT_EQ(item.fmt & LVCFMT_JUSTIFYMASK, info.alignRight ? LVCFMT_RIGHT : LVCFMT_LEFT);
    }
    // The picture counts every record of the collection once in each of its credit rows.
    const auto pictured = [&view] {
        const auto& bins = view.Picture().Picture().uploaded;
        return std::accumulate(bins.begin(), bins.end(), 0u);
    };
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(CountText(), ShownOfTotalText(0, 0));
    EXPECT_EQ(pictured(), 0u);

    // Imported while the view is already open, so the rows, the count and the picture must follow
    // the change without reopening.
    ImportFive();
    ASSERT_EQ(Rows(), 5);
    EXPECT_EQ(CountText(), ShownOfTotalText(5, 5));
    EXPECT_EQ(pictured(), 5u);
    for (int row = 0; row < Rows(); ++row)
        for (int column = 0; column < static_cast<int>(kClientColumnCount); ++column)
            EXPECT_EQ(Cell(row, column), TableCell(row, ClientColumns()[column].column))
                << row << ", " << column;

    // The tip of the cell under the pointer: the exact bytes of a total; none for the hash.
    const auto tipAt = [&](int row, int column) {
        RECT cell{};
        // LVIR_LABEL matters for column 0, where LVIR_BOUNDS would give the whole row and its
        // middle would lie in another column.
        ListView_GetSubItemRect(List(), row, column, LVIR_LABEL, &cell);
        POINT middle{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
        ClientToScreen(List(), &middle);
        // The notification below names only the row, so the view must find the column from the
        // pointer. The pointer therefore has to be over the cell before the message is sent.
        SetCursorPos(middle.x, middle.y);
        // Text that is still there afterwards means the view gave no tip of its own, which is what
        // the hash column must do.
        wchar_t text[INFOTIPSIZE] = L"as the list had it";
        NMLVGETINFOTIPW tip{};
        tip.hdr.hwndFrom = List();
        tip.hdr.idFrom = CClientsWindow::kListId;
        tip.hdr.code = LVN_GETINFOTIPW;
        tip.pszText = text;
        tip.cchTextMax = INFOTIPSIZE;
        tip.iItem = row;
        SendMessageW(view.Handle(), WM_NOTIFY, tip.hdr.idFrom, reinterpret_cast<LPARAM>(&tip));
        return Utf8FromUtf16(text);
    };
    EXPECT_EQ(tipAt(1, kUploaded), view.Table().ToolTip(1, ClientColumn::Uploaded));
    // Checked against the record too, as agreeing with the table alone would not show that the tip
    // holds the exact bytes.
    EXPECT_EQ(tipAt(1, kUploaded), ExactBytes(UploadedTotal(view.Table().RecordAt(1))));
    EXPECT_EQ(tipAt(2, static_cast<int>(ClientColumn::LastSeen)),
              view.Table().ToolTip(2, ClientColumn::LastSeen));
    EXPECT_EQ(tipAt(1, 0), "as the list had it");

    // Gives Open a file to read back once New has emptied the collection.
    SaveAs(folder / "five.rbk");
    Menu(Id::kFileNew);
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(CountText(), ShownOfTotalText(0, 0));
    EXPECT_EQ(pictured(), 0u);
    // The choice is lined up first because the command asks for the file while it runs.
    dialogs.ChooseFile(folder / "five.rbk");
    Menu(Id::kFileOpen);
    EXPECT_EQ(Rows(), 5);
    EXPECT_EQ(CountText(), ShownOfTotalText(5, 5));
    EXPECT_EQ(pictured(), 5u);
}

TEST_F(ClientsWindowTest, AClickOnAHeadingSortsByItAndASecondTurnsTheOrderRound) {
    ImportFive();
    CClientsWindow& view = Open();
    // The first click on a heading sorts upwards and the second downwards, so the order of these
    // two values matters.
    for (const bool descending : {false, true}) {
        SCOPED_TRACE(descending);
        ClickHeading(kUploaded);
        EXPECT_EQ(view.Table().SortColumn(), ClientColumn::Uploaded);
        EXPECT_EQ(view.Table().SortDescending(), descending);
        EXPECT_EQ(SortArrow(kUploaded), descending ? HDF_SORTDOWN : HDF_SORTUP);
        EXPECT_EQ(SortArrow(0), 0);
        std::vector<std::uint64_t> shown;
        for (int row = 0; row < Rows(); ++row) {
            EXPECT_EQ(Cell(row, kUploaded), TableCell(row, ClientColumn::Uploaded));
            // Order is judged by the totals as numbers; the shown texts are compared only with the
            // table's.
            shown.push_back(UploadedTotal(view.Table().RecordAt(static_cast<std::size_t>(row))));
        }
        std::vector<std::uint64_t> sorted = shown;
        std::sort(sorted.begin(), sorted.end());
        if (descending)
            std::reverse(sorted.begin(), sorted.end());
        EXPECT_EQ(shown, sorted);
    }
    // A new column starts upwards again although the last sort ran downwards, and the arrow leaves
    // the old heading.
    ClickHeading(0);
    EXPECT_EQ(view.Table().SortColumn(), ClientColumn::Hash);
    EXPECT_FALSE(view.Table().SortDescending());
    EXPECT_EQ(SortArrow(kUploaded), 0);
}

// The selected records and the focused one stay so as the rows move under them, and a removal
// then takes them, not the records that came to their rows.
TEST_F(ClientsWindowTest, ASortKeepsTheSelectionAndTheFocusOnTheirRecords) {
    ImportFive();
    Open();
    SelectRows({1, 3});
    // The focus is a state of its own beside the selection, so it is set and followed separately.
    ListView_SetItemState(List(), 3, LVIS_FOCUSED, LVIS_FOCUSED);
    // Hashes are noted before any sort, since row numbers stop naming the same records afterwards.
    const std::set<std::string> chosen = {Cell(1, 0), Cell(3, 0)};
    const std::string focused = Cell(3, 0);
    // Upwards by upload, downwards by upload, then by hash: three orders, each starting from the
    // selection the last one left.
    for (const int column : {kUploaded, kUploaded, 0}) {
        ClickHeading(column);
        std::set<std::string> selected;
        // Starting from -1 includes row 0; each search then goes on after the row just found, and
        // -1 ends it.
        for (int row = ListView_GetNextItem(List(), -1, LVNI_SELECTED); row != -1;
             row = ListView_GetNextItem(List(), row, LVNI_SELECTED))
            selected.insert(Cell(row, 0));
        EXPECT_EQ(selected, chosen) << column;
        EXPECT_EQ(Cell(ListView_GetNextItem(List(), -1, LVNI_FOCUSED), 0), focused) << column;
    }
    // The answer must be ready before the click, because the question comes up while the click is
    // handled.
    dialogs.AnswerYes();
    Click(View().RemoveSelectedButton());
    ASSERT_EQ(Rows(), 3);
    for (const std::string& hash : chosen)
        EXPECT_EQ(ShownHashes().count(hash), 0u) << hash;
}

TEST_F(ClientsWindowTest, TypingInTheSearchBoxAndTickingTheFilterNarrowTheRows) {
    ImportFive();
    CClientsWindow& view = Open();
    // Capitals find the lower case hashes, and a match may start inside one: 01ab is found as well
    // as abcd.
    Type(view.SearchBox(), "AB");
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(CountText(), ShownOfTotalText(2, 5));
    EXPECT_EQ(ShownHashes(), (std::set<std::string>{"abcd0000000000000000000000000000",
                                                    "01ab0000000000000000000000000000"}));
    // The box now reads "ABcd", which only the abcd hash contains.
    Type(view.SearchBox(), "cd");
    EXPECT_EQ(Rows(), 1);
    SetWindowTextW(view.SearchBox(), L"");
    Pump();
    EXPECT_EQ(Rows(), 5);

    Click(view.DroppedOnlyBox());
    EXPECT_EQ(SendMessageW(view.DroppedOnlyBox(), BM_GETCHECK, 0, 0), BST_CHECKED);
    // The two left are the record never seen and the one without transfers.
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(CountText(), ShownOfTotalText(2, 5));
    // Verdicts depend on the time, so the table's own time is used; a fresh reading of the clock
    // might judge a record differently.
    const std::int64_t now = view.Table().Now();
    for (int row = 0; row < Rows(); ++row) {
        const CreditRecord& record = view.Table().RecordAt(static_cast<std::size_t>(row));
        EXPECT_TRUE(PeersDrop(RecordVerdict(record, now))) << row;
        EXPECT_EQ(Cell(row, static_cast<int>(ClientColumn::Verdict)),
                  VerdictText(RecordVerdict(record, now)));
    }
    Click(view.DroppedOnlyBox());
    EXPECT_EQ(Rows(), 5);
}

TEST_F(ClientsWindowTest, RemovesTheSelectedRowsOnlyAfterYesAndThenWhatThePeersDrop) {
    ImportFive();
    CClientsWindow& view = Open();
    SelectRows({0, 2});
    const std::set<std::string> chosen = {Cell(0, 0), Cell(2, 0)};
    // No comes first: nothing may change, and the rows must stay selected, since the second click
    // removes them without selecting again.
    dialogs.AnswerNo();
    Click(view.RemoveSelectedButton());
    ASSERT_EQ(dialogs.Boxes(AppBox::Kind::Question).size(), 1u);
    const AppBox asked = dialogs.Boxes(AppBox::Kind::Question)[0];
    EXPECT_EQ(asked.question, Question::RemoveClients);
    EXPECT_EQ(asked.text, RemoveClientsQuestion(2));
    EXPECT_EQ(Rows(), 5);
    EXPECT_EQ(Value(&CreditStats::clientCount), "5");

    // Clears the first question away, so that the answer and the boxes that follow belong to the
    // second click.
    dialogs.Clear();
    dialogs.AnswerYes();
    Click(view.RemoveSelectedButton());
    ASSERT_EQ(Rows(), 3);
    // Both numbers fall, unlike under a filter, where the total stays at 5.
    EXPECT_EQ(CountText(), ShownOfTotalText(3, 3));
    for (const std::string& hash : ShownHashes())
        EXPECT_EQ(chosen.count(hash), 0u) << hash;
    EXPECT_EQ(Value(&CreditStats::clientCount), "3");
    EXPECT_FALSE(app->document.app.isSaved);

    // Which records rows 0 and 2 held depends on the table's order, so the dropped ones still
    // there are counted, not assumed. This has to happen before the click that removes them.
    std::size_t dropped = 0;
    for (int row = 0; row < Rows(); ++row)
        dropped += PeersDrop(RecordVerdict(view.Table().RecordAt(static_cast<std::size_t>(row)),
                                           view.Table().Now()));
    // With none left to drop, the last part of the test would prove nothing.
    ASSERT_GT(dropped, 0u);
    dialogs.Clear();
    dialogs.AnswerYes();
    Click(view.RemoveDroppedButton());
    ASSERT_EQ(dialogs.Boxes(AppBox::Kind::Question).size(), 1u);
    EXPECT_EQ(dialogs.Boxes(AppBox::Kind::Question)[0].text, RemoveDroppedQuestion(dropped));
    EXPECT_EQ(static_cast<std::size_t>(Rows()), 3 - dropped);
}

namespace {
// Repeats its test at each DPI in the list given below, on the same fixture.
class ClientsDpiTest : public ClientsWindowTest, public ::testing::WithParamInterface<UINT> {};
} // namespace

TEST_P(ClientsDpiTest, EveryCellFitsItsColumnAndThePartsDoNotCoverEachOther) {
    ImportFive();
    CClientsWindow& view = Open();
    // Widths from before the change of scale, to compare the new ones with.
    const std::vector<int> before = [&] {
        std::vector<int> widths;
        for (int column = 0; column < static_cast<int>(kClientColumnCount); ++column)
            widths.push_back(ListView_GetColumnWidth(List(), column));
        return widths;
    }();
    RECT placed{};
    GetWindowRect(view.Handle(), &placed);
    const UINT dpi = GetParam();
    // The rectangle the system would suggest: same corner, size scaled from 96 DPI. At 144 DPI a
    // width of 800 becomes 1200.
    RECT suggested{placed.left, placed.top,
                   placed.left + MulDiv(placed.right - placed.left, static_cast<int>(dpi), 96),
                   placed.top + MulDiv(placed.bottom - placed.top, static_cast<int>(dpi), 96)};
    // Sent by hand, so no second monitor is needed. Both halves of the WPARAM carry the same DPI,
    // and the LPARAM points to the suggested rectangle.
    SendMessageW(view.Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(view.Dpi(), dpi);
    for (int column = 0; column < static_cast<int>(kClientColumnCount); ++column) {
        SCOPED_TRACE(column);
        const int width = ListView_GetColumnWidth(List(), column);
        if (dpi > 96) {
            // More than 1.25 times as wide: a column of 100 must pass 125. A true scale of 1.5
            // would give 150, which leaves slack for rounding and font widths.
            EXPECT_GT(width * 96, before[static_cast<std::size_t>(column)] * 120);
        }
        const ClientColumn which = ClientColumns()[static_cast<std::size_t>(column)].column;
        // The list pads a cell's text by 6 pixels on either side.
        EXPECT_GE(width,
                  ListView_GetStringWidth(List(), Widen(WidestCellText(which)).c_str()) + 12);
        for (int row = 0; row < Rows(); ++row)
            EXPECT_GE(width, ListView_GetStringWidth(List(), Widen(Cell(row, column)).c_str()) + 12)
                << row;
    }
    const ClientsLayout& parts = view.Parts();
    RECT client{};
    GetClientRect(view.Handle(), &client);
    const RECT all[] = {parts.search, parts.droppedOnly,    parts.picture,      parts.list,
                        parts.count,  parts.removeSelected, parts.removeDropped};
    // Each part must lie inside the client area, whose top left corner is 0, 0, and must not be
    // empty; a picture left out for want of room would fail here.
    for (const RECT& part : all) {
        EXPECT_GE(part.left, 0);
        EXPECT_GE(part.top, 0);
        EXPECT_LE(part.right, client.right);
        EXPECT_LE(part.bottom, client.bottom);
        EXPECT_GT(part.right, part.left);
        EXPECT_GT(part.bottom, part.top);
    }
    EXPECT_LE(parts.search.right, parts.droppedOnly.left);
    // The picture, as tall as its font wants, between the search row and the list.
    EXPECT_EQ(parts.picture.bottom - parts.picture.top, view.Picture().Height());
    EXPECT_LE(parts.search.bottom, parts.picture.top);
    EXPECT_LE(parts.picture.bottom, parts.list.top);
    RECT picture{};
    GetWindowRect(view.Picture().Handle(), &picture);
    // Turns screen coordinates into the view's own; the 2 treats the rectangle as two points. This
    // shows that the real child window stands where the layout says.
    MapWindowPoints(nullptr, view.Handle(), reinterpret_cast<POINT*>(&picture), 2);
    EXPECT_EQ(picture.top, parts.picture.top);
    EXPECT_EQ(picture.bottom, parts.picture.bottom);
    EXPECT_LE(parts.list.bottom, parts.count.top);
    EXPECT_LE(parts.count.right, parts.removeSelected.left);
    EXPECT_LE(parts.removeSelected.right, parts.removeDropped.left);
    // The check box and the buttons hold their texts.
    EXPECT_GE(parts.droppedOnly.right - parts.droppedOnly.left,
              ListView_GetStringWidth(List(), Widen(ClientsViewText::kDroppedOnly).c_str()));
    EXPECT_GE(parts.removeDropped.right - parts.removeDropped.left,
              ListView_GetStringWidth(List(), Widen(ClientsViewText::kRemoveDropped).c_str()));
}

// 100 and 150 percent scale.
INSTANTIATE_TEST_SUITE_P(Monitors, ClientsDpiTest, ::testing::Values(96u, 144u));

// However large the scale, the view and its close box stay on the screen, where the system's
// suggestion and the view's own smallest size would reach past it.
TEST_F(ClientsWindowTest, StaysOnItsMonitorAtEveryScale) {
    CClientsWindow& view = Open();
    // Scales of 100, 150, 300 and 500 percent. The same window goes through them all, so each
    // suggestion grows from the size the round before left.
    for (const UINT dpi : {96u, 144u, 288u, 480u}) {
        SCOPED_TRACE(dpi);
        RECT placed{};
        GetWindowRect(view.Handle(), &placed);
        RECT suggested{placed.left, placed.top,
                       placed.left + MulDiv(placed.right - placed.left, static_cast<int>(dpi), 96),
                       placed.top + MulDiv(placed.bottom - placed.top, static_cast<int>(dpi), 96)};
        SendMessageW(view.Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        RECT now{};
        GetWindowRect(view.Handle(), &now);
        RECT work{};
        // The work area is the primary monitor's without the taskbar, so the view has to open on
        // that monitor.
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        EXPECT_GE(now.left, work.left);
        EXPECT_GE(now.top, work.top);
        EXPECT_LE(now.right, work.right);
        EXPECT_LE(now.bottom, work.bottom);
    }
}

// Plain arithmetic on sizes, with no window, so the expected edges can be worked out from the
// metrics set here.
TEST(ClientsLayout, APictureTakesItsBandAboveTheList) {
    ClientsMetrics metrics;
    metrics.margin = 10;
    metrics.rowHeight = 20;
    metrics.checkWidth = 150;
    metrics.buttonWidth[0] = 90;
    metrics.buttonWidth[1] = 120;
    metrics.pictureHeight = 100;
    const ClientsLayout parts = LayOutClients({800, 600}, metrics);
    EXPECT_EQ(parts.picture.top, parts.search.bottom + 10);
    EXPECT_EQ(parts.picture.bottom - parts.picture.top, 100);
    EXPECT_EQ(parts.picture.left, parts.list.left);
    EXPECT_EQ(parts.picture.right, parts.list.right);
    EXPECT_EQ(parts.list.top, parts.picture.bottom + 10);
    // From the bottom up: a margin, the row with the count and buttons, and another margin, so the
    // list ends at 560.
    EXPECT_EQ(parts.list.bottom, 600 - 10 - 20 - 10);
    EXPECT_EQ(parts.removeDropped.right, 790);
    EXPECT_EQ(parts.removeSelected.right, parts.removeDropped.left - 10);

    // A window too low for the picture and five rows of the list below it gives the list the room.
    const ClientsLayout without = LayOutClients({800, 250}, metrics);
    // A picture of no height is how the layout says that there is none. The list ends at 210 here;
    // a picture of 100 with its margins would leave it less than 90 pixels.
    EXPECT_EQ(without.picture.bottom, without.picture.top);
    // The list moves up to the picture's place, one margin below the search row, with no second
    // margin for the missing picture.
    EXPECT_EQ(without.list.top, without.search.bottom + 10);
    EXPECT_EQ(without.list.bottom, 250 - 10 - 20 - 10);
}
