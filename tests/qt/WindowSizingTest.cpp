// The window's size follows the font, as dialog units do: 480 x 320 at the reference font (the
// same family at 9 points), larger with a larger font, and always large enough that every row
// of the report and every label shows in full. The same tests run again at QT_SCALE_FACTOR 2.

#include "ShellFixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenuBar>
#include <QPixmap>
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

  private:
    QFont previous_;
};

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
    if (GetParam().points == 9) {
        EXPECT_EQ(outer, QSize(480, 320));
    } else if (GetParam().points > 9) {
        EXPECT_GT(outer.width(), 480);
        EXPECT_GT(outer.height(), 320);
    }
    // Screenshots to look at, one per font and scale factor.
    std::filesystem::create_directories(RATIOBOOKS_SCREENSHOT_DIR);
    const QString path = QString::fromStdString(
        std::string(RATIOBOOKS_SCREENSHOT_DIR) + "/window-" +
        std::to_string(static_cast<int>(GetParam().points)) + "pt-x" +
        std::to_string(static_cast<int>(std::lround(frame->devicePixelRatioF()))) + ".png");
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
