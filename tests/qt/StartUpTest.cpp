// The window as it stands right after start-up: its size and frame, the menus, prompts and
// report it builds from the application's tables.

#include "StringTable.h"
#include "CommandTable.h"
#include "ShellFixture.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTreeWidget>

TEST_F(ShellTest, StartsWithNoDataAndTheSaveAndExportCommandsGreyed) {
    for (const ReportRow& row : ReportRows()) {
        const int index = static_cast<int>(&row - ReportRows().data());
        EXPECT_EQ(frame->infoView->CellText(index, 1).toStdString(),
                  row.value == RowValue::None ? "" : "0")
            << row.Name();
    }
    // Every menu item is greyed or enabled by its rule.
    for (const Command& command : Commands()) {
        if (command.place == CommandPlace::Menu) {
            EXPECT_EQ(Enabled(command.id), IsCommandEnabled(command.id, app->appState))
                << command.id;
        }
    }
    EXPECT_FALSE(Enabled(CommandId::kFileSave));
    EXPECT_FALSE(Enabled(CommandId::kFileSaveAs));
    EXPECT_FALSE(Enabled(CommandId::kImportDirectory));
    EXPECT_TRUE(Enabled(CommandId::kImportFile));
    EXPECT_FALSE(Enabled(CommandId::kExportTrusted));

    EXPECT_EQ(Title(), kBaseTitle);
    EXPECT_EQ(frame->StatusText().toStdString(), LoadResString(StringId::kIdleMessage));
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(ShellTest, WindowIsFixedAt480By320WithoutMinimiseOrMaximise) {
    // The outer size, with whatever frame the window system draws around it.
    EXPECT_EQ(frame->frameGeometry().size(), QSize(480, 320));
    EXPECT_EQ(frame->minimumSize(), frame->maximumSize());
    const Qt::WindowFlags flags = frame->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(frame->isVisible());
}

TEST_F(ShellTest, MenusCarryTheirTitlesAndItemsInOrder) {
    // The command table's menus, with "" for a separator.
    std::vector<std::pair<std::string, std::vector<std::string>>> expected;
    for (const char* title : MenuTitles())
        expected.push_back({title, {}});
    for (const Command& command : Commands()) {
        if (command.place != CommandPlace::Menu)
            continue;
        auto& items = expected.at(static_cast<std::size_t>(command.menu)).second;
        if (command.separatorBefore)
            items.emplace_back();
        items.emplace_back(command.menuText);
    }
    const auto menus = frame->menuBar()->actions();
    ASSERT_EQ(menus.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t m = 0; m < expected.size(); ++m) {
        EXPECT_EQ(menus[m]->text().toStdString(), expected[m].first);
        const auto items = menus[m]->menu()->actions();
        ASSERT_EQ(items.size(), static_cast<qsizetype>(expected[m].second.size()));
        // The shortcut after the tab is the action's own, so it is read apart from the name.
        for (std::size_t i = 0; i < expected[m].second.size(); ++i) {
            QString shown = items[i]->text();
            if (!items[i]->shortcut().isEmpty())
                shown += u'\t' + items[i]->shortcut().toString();
            EXPECT_EQ(shown.toStdString(), expected[m].second[i]);
        }
    }
    // The logo sits at the right end of the menu bar.
    EXPECT_EQ(frame->menuBar()->cornerWidget(Qt::TopRightCorner), frame->logoItem);
    EXPECT_EQ(frame->logoItem->sizeHint().width(), 240);
}

class StatusPromptTest : public ShellTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(StatusPromptTest, MessagePaneShowsThePromptOfTheItemUnderThePointer) {
    const Command* command = FindCommand(GetParam());
    ASSERT_NE(command, nullptr);
    QAction* action = frame->CommandAction(GetParam());
    ASSERT_NE(action, nullptr);
    action->showStatusText(frame);
    EXPECT_EQ(frame->StatusText().toStdString(), PromptOf(*command));
    EXPECT_FALSE(PromptOf(*command).empty());
    frame->statusBar()->clearMessage();
    EXPECT_EQ(frame->StatusText().toStdString(), LoadResString(StringId::kIdleMessage));
}

INSTANTIATE_TEST_SUITE_P(Commands, StatusPromptTest,
                         ::testing::Values(57600, 57601, 57603, 57604, 57665, 132, 133, 134, 135,
                                           136, 160, 57664));

TEST_F(ShellTest, LogoPromptIsTheImportTitle) {
    EXPECT_EQ(frame->logoItem->statusTip().toStdString(), LoadResString(StringId::kImportTitle));
}

TEST_F(ShellTest, ReportHasSixteenFixedRowsLaidOutOnce) {
    QTreeWidget* list = frame->infoView->listCtrl;
    ASSERT_EQ(list->topLevelItemCount(), 16);
    ASSERT_EQ(list->columnCount(), 3);
    EXPECT_EQ(list->headerItem()->text(0).toStdString(), "Description");
    EXPECT_EQ(list->headerItem()->text(1).toStdString(), "Value");
    EXPECT_EQ(list->headerItem()->text(2).toStdString(), "");
    for (int row = 0; row < 16; ++row) {
        EXPECT_EQ(frame->infoView->CellText(row, 0).toStdString(), ReportRows()[row].label) << row;
        EXPECT_EQ(frame->infoView->CellText(row, 2).toStdString(), ReportRows()[row].trailer)
            << row;
        EXPECT_EQ(list->topLevelItem(row)->textAlignment(1) & Qt::AlignHorizontal_Mask,
                  Qt::AlignRight)
            << row;
    }
    EXPECT_FALSE(list->header()->sectionsClickable());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);

    frame->infoView->SetupRows();
    EXPECT_EQ(list->topLevelItemCount(), 16);

    // The last column takes what the first two leave.
    const int inner = frame->infoView->width() - 2 * list->frameWidth();
    // The value column is as wide as its widest value, which needs more than 120 pixels.
    EXPECT_EQ(list->columnWidth(0), 120);
    EXPECT_GT(list->columnWidth(1), 120);
    EXPECT_EQ(list->columnWidth(2), inner - 120 - list->columnWidth(1));
}

// Greyed items show their prompt too while the pointer is on them: the prompts tell the user
// what a command would do, which matters most while it cannot run.
TEST_F(ShellTest, APointerOnAnyItemOfAnOpenMenuShowsItsPromptGreyedOrNot) {
    struct HoverCase {
        int menu;
        unsigned id;
    };
    const HoverCase cases[] = {
        {1, CommandId::kImportDirectory}, // never enabled
        {0, CommandId::kFileSave},        // greyed before there is data
        {2, CommandId::kExportTrusted},   // greyed before there is data
        {1, CommandId::kImportFile},      // enabled
    };
    for (const HoverCase& c : cases) {
        SCOPED_TRACE(c.id);
        QMenu* menu = frame->Menu(c.menu);
        ASSERT_NE(menu, nullptr);
        // Opened from the menu bar, as the user opens it.
        frame->menuBar()->setActiveAction(menu->menuAction());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QAction* action = frame->CommandAction(c.id);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->isEnabled(), IsCommandEnabled(c.id, app->appState));
        // A menu takes the pointer as moved only after a few steps.
        const QPoint target = menu->actionGeometry(action).center();
        for (int step = 8; step >= 0; --step)
            QTest::mouseMove(menu, target + QPoint(step, 0));
        EXPECT_EQ(frame->StatusText().toStdString(), PromptOf(*FindCommand(c.id)));
        frame->menuBar()->setActiveAction(nullptr);
        menu->hide();
        EXPECT_EQ(frame->StatusText().toStdString(), LoadResString(StringId::kIdleMessage));
    }
}
