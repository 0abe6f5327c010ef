// The window's size follows the font, as dialog units do: 480 x 320 at the reference font (the
// same family at 9 points), larger with a larger font, and always large enough that every row
// of the report, every label, the widest value and every prompt show in full; but never larger
// than its screen's free area, where the report's font shrinks instead and a prompt too long for
// the bar ends in "..." with its whole text as a tooltip. The same tests run again at
// QT_SCALE_FACTOR 2 and on a 1280 x 1024 screen.

#include "ShellFixture.h"

#include "CommandTable.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>
#include <QStatusTipEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <filesystem>

namespace {

struct FontCase {
    double points;
};

void PrintTo(const FontCase& c, std::ostream* os) {
    *os << c.points << " pt";
}

} // namespace

class WindowSizingTest : public ShellTest, public ::testing::WithParamInterface<FontCase> {
  protected:
    void SetUp() override {
        previous_ = QApplication::font();
        QFont font = previous_;
        font.setPointSizeF(GetParam().points);
        QApplication::setFont(font);
        ShellTest::SetUp();
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        ShellTest::TearDown();
        QApplication::setFont(previous_);
    }

    // The screen's free area for the window's outer frame.
    QSize Available() const { return frame->screen()->availableGeometry().size(); }
    // Whether the screen keeps the window from the width it would take.
    bool CappedInWidth() const { return frame->frameGeometry().width() >= Available().width(); }

  private:
    QFont previous_;
};

TEST_P(WindowSizingTest, TheWindowStaysWithinTheScreensFreeArea) {
    const QSize outer = frame->frameGeometry().size();
    EXPECT_LE(outer.width(), Available().width());
    EXPECT_LE(outer.height(), Available().height());
    EXPECT_TRUE(frame->screen()->availableGeometry().contains(frame->frameGeometry()))
        << "the logo and the lock-key panes are on the screen";
    // ... and inside the window.
    for (QLabel* pane : frame->statusBar()->findChildren<QLabel*>()) {
        if (pane->isVisible()) {
            EXPECT_LE(pane->mapTo(frame, QPoint(pane->width(), 0)).x(), frame->width())
                << pane->accessibleName().toStdString();
        }
    }
    EXPECT_LE(frame->logoItem->mapTo(frame, QPoint(frame->logoItem->width(), 0)).x(),
              frame->width());
}

TEST_P(WindowSizingTest, TheValueColumnHoldsTheWidestValue) {
    // A damaged count of four billion with a million records read, then the widest there is.
    const std::pair<std::uint32_t, std::uint32_t> counts[] = {
        {4000000000u, 1000000u}, {UINT32_MAX, UINT32_MAX - 1}, {1000000000u, 0u}};
    QTreeWidget* list = frame->infoView->listCtrl;
    const auto* view = static_cast<QAbstractItemView*>(list);
    const int row = static_cast<int>(ReportRowOf(&CreditStats::importTotal).value());
    for (const auto& [total, read] : counts) {
        SCOPED_TRACE(total);
        app->appState.stats.importTotal = total;
        app->appState.stats.importRead = read;
        frame->infoView->UpdateValues();
        const QString shown = frame->infoView->CellText(row, CInfoView::kValueColumn);
        EXPECT_EQ(shown.toStdString(),
                  std::to_string(total) + " / " + std::to_string(read));
        EXPECT_GE(list->columnWidth(CInfoView::kValueColumn),
                  view->sizeHintForIndex(list->model()->index(row, CInfoView::kValueColumn))
                      .width());
    }
    const int used = list->columnWidth(0) + list->columnWidth(1) + list->columnWidth(2);
    EXPECT_LE(used, list->viewport()->width());
}

TEST_P(WindowSizingTest, EveryPromptShowsWholeBesideNoPane) {
    std::vector<std::pair<std::string, QString>> prompts;
    for (const Command& command : Commands())
        if (command.place == CommandPlace::Menu)
            prompts.emplace_back(PromptOf(command), QString());
    for (auto& [prompt, shown] : prompts) {
        SCOPED_TRACE(prompt);
        // What a highlighted menu item sends its window.
        QStatusTipEvent tip(QString::fromLatin1(prompt));
        QCoreApplication::sendEvent(frame, &tip);
        // The bar draws its message from 6 pixels in up to 2 pixels before the first pane shown,
        // or 12 pixels before its right edge.
        int right = frame->statusBar()->width() - 12;
        for (QLabel* pane : frame->statusBar()->findChildren<QLabel*>())
            if (pane->isVisible() && pane->x() > 0)
                right = std::min(right, pane->x() - 2);
        const int room = right - 6;
        const QFontMetrics metrics = frame->statusBar()->fontMetrics();
        if (CappedInWidth() && metrics.horizontalAdvance(QString::fromLatin1(prompt)) > room) {
            // Cut to the bar, visibly, with the whole text at hand.
            EXPECT_TRUE(frame->StatusText().endsWith(QChar(0x2026)));
            EXPECT_LE(metrics.horizontalAdvance(frame->StatusText()), room);
            EXPECT_EQ(frame->statusBar()->toolTip().toStdString(), prompt);
        } else {
            EXPECT_EQ(frame->StatusText().toStdString(), prompt);
            EXPECT_GE(room, metrics.horizontalAdvance(QString::fromLatin1(prompt)));
        }
        QStatusTipEvent none{QString()};
        QCoreApplication::sendEvent(frame, &none);
        if (!CappedInWidth()) {
            EXPECT_EQ(frame->StatusText().toStdString(), LoadResString(StringId::kIdleMessage));
        }
    }
}

TEST_P(WindowSizingTest, EveryRowAndEveryLabelShowsInFullInAFixedWindow) {
    QTreeWidget* list = frame->infoView->listCtrl;
    EXPECT_EQ(frame->minimumSize(), frame->maximumSize()) << "the window keeps its size";

    // No scroll bar, and the last row inside the list.
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
    const QRect lastRow = list->visualItemRect(list->topLevelItem(15));
    EXPECT_FALSE(lastRow.isEmpty());
    EXPECT_LE(lastRow.bottom(), list->viewport()->rect().bottom());

    // Each label fits its column; only the rules of hyphens may be cut.
    const auto* view = static_cast<QAbstractItemView*>(list);
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        for (int column : {0, 2}) {
            if (list->topLevelItem(row)->text(column) == QLatin1String(kReportRule))
                continue;
            EXPECT_GE(list->columnWidth(column),
                      view->sizeHintForIndex(list->model()->index(row, column)).width())
                << "row " << row << ", column " << column;
        }
    }
    for (int column : {0, 1})
        EXPECT_GE(list->columnWidth(column), list->header()->sectionSizeHint(column)) << column;
    const int used = list->columnWidth(0) + list->columnWidth(1) + list->columnWidth(2);
    EXPECT_LE(used, list->viewport()->width());

    // The menu titles and the logo share the menu bar without covering each other.
    const auto menus = frame->menuBar()->actions();
    const QRect lastTitle = frame->menuBar()->actionGeometry(menus.back());
    EXPECT_FALSE(lastTitle.isEmpty());
    EXPECT_LE(lastTitle.right(), frame->logoItem->geometry().left());
    // The status bar shows its idle text in full.
    EXPECT_GE(frame->statusBar()->width(),
              frame->statusBar()->fontMetrics().horizontalAdvance(frame->StatusText()));
}

TEST_P(WindowSizingTest, TheWindowGrowsWithTheFontFrom480By320) {
    const QSize outer = frame->frameGeometry().size();
    const QSize limit = Available().boundedTo(QSize(480, 320));
    if (GetParam().points == 9) {
        EXPECT_EQ(outer, limit);
    } else if (GetParam().points > 9) {
        EXPECT_TRUE(outer.width() > 480 || outer.width() == Available().width());
        EXPECT_TRUE(outer.height() > 320 || outer.height() == Available().height());
    }
    // Screenshots to look at, one per font and scale factor.
    std::filesystem::create_directories(RATIOBOOKS_SCREENSHOT_DIR);
    const QSize screen = frame->screen()->geometry().size() * frame->devicePixelRatioF();
    const QString path = QString::fromStdString(
        std::string(RATIOBOOKS_SCREENSHOT_DIR) + "/window-" +
        std::to_string(static_cast<int>(GetParam().points)) + "pt-x" +
        std::to_string(static_cast<int>(std::lround(frame->devicePixelRatioF()))) + "-" +
        std::to_string(screen.width()) + "x" + std::to_string(screen.height()) + ".png");
    // On a real X display (xvfb-run with QT_QPA_PLATFORM=xcb), what the X server shows.
    QPixmap shot = frame->grab();
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QCoreApplication::processEvents();
        QTest::qWait(200);
        shot = frame->screen()->grabWindow(0);
    }
    EXPECT_TRUE(shot.save(path));
}

INSTANTIATE_TEST_SUITE_P(Fonts, WindowSizingTest,
                         ::testing::Values(FontCase{7}, FontCase{9}, FontCase{11}, FontCase{14},
                                           FontCase{20}));
