// What a keyboard user and a screen reader get of the window: the arrow keys reach greyed items
// and show their prompts (choosing one does nothing), and the report, the lock-key panes, the
// menu items and the logo all carry names of their own.

#include "ShellFixture.h"

#include "CommandTable.h"

#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

TEST_F(ShellTest, ArrowKeysReachGreyedItemsShowTheirPromptsAndChoosingOneDoesNothing) {
    Activate();
    // Menu 0 holds the Save action, which the loop below relies on to find it.
    QMenu* file = frame->Menu(0);
    ASSERT_NE(file, nullptr);
    // Making the menu-bar entry active opens its popup as keyboard use of the bar does. The keys
    // below go straight to the popup, so it must be on the screen first.
    frame->menuBar()->setActiveAction(file->menuAction());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    QAction* save = frame->CommandAction(CommandId::kFileSave);
    ASSERT_FALSE(save->isEnabled()); // no data yet
    bool reached = false;
    // One Down press per action is enough to walk the whole menu once, so the loop ends even when
    // Save is never highlighted.
    for (int step = 0; step < file->actions().size() && !reached; ++step) {
        QTest::keyClick(file, Qt::Key_Down);
        reached = file->activeAction() == save;
    }
    ASSERT_TRUE(reached) << "the arrow keys skip the greyed Save";
    // The prompt is read while Save is still highlighted, before Return can change the menu's
    // state.
    EXPECT_EQ(frame->StatusText().toStdString(), CommandPrompt(CommandId::kFileSave));
    // A save that ran would show up as a box recorded by the scripted dialogs or as a set isSaved
    // flag, so both are checked.
    QTest::keyClick(file, Qt::Key_Return);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_FALSE(app->appState.isSaved);
    file->hide();
}

namespace {

// An object without an accessible interface gives an empty name, so the comparison in the test
// fails instead of the test crashing.
QString NameOf(QObject* object) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
}

} // namespace

TEST_F(ShellTest, TheReportThePanesAndTheLogoCarryNames) {
    EXPECT_EQ(NameOf(frame->infoView->listCtrl).toStdString(), kReportName);
    QStringList panes;
    // The label with the status message is a child of the status bar too. It is left out by its
    // text, and the lock-key panes must then come in exactly the order of the list below.
    for (QLabel* label : frame->statusBar()->findChildren<QLabel*>())
        if (label->text() != frame->StatusText())
            panes << NameOf(label);
    EXPECT_EQ(panes, (QStringList{"Caps Lock", "Num Lock", "Scroll Lock"}));

    QAccessibleInterface* logo = QAccessible::queryAccessibleInterface(frame->logoItem);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->role(), QAccessible::Button);
    EXPECT_EQ(logo->text(QAccessible::Name).toStdString(), "About Tallnox Ratiobooks...");
}

TEST_F(ShellTest, MenuItemsAreNamedApartFromTheirShortcutKeys) {
    const struct {
        unsigned id;
        const char* name;
        const char* key;
    } kItems[] = {
        {CommandId::kFileNew, "New", "Ctrl+N"},
        {CommandId::kFileOpen, "Open...", "Ctrl+O"},
        {CommandId::kFileSave, "Save", "Ctrl+S"},
        {CommandId::kFileSaveAs, "Save As...", ""},
        {CommandId::kAppExit, "Exit", "Ctrl+X"},
        {CommandId::kImportFile, "Import from file", ""},
        {CommandId::kAppAbout, "About Tallnox Ratiobooks...", ""},
    };
    for (const auto& item : kItems) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(CommandName(*FindCommand(item.id)), item.name);
        QMenu* menu = frame->Menu(FindCommand(item.id)->menu);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(menu);
        ASSERT_NE(accessible, nullptr);
        // An action's index in the menu is also the index of its accessible child, so the position
        // found here picks the child to ask.
        const auto position = menu->actions().indexOf(frame->CommandAction(item.id));
        ASSERT_GE(position, 0);
        QAccessibleInterface* child = accessible->child(static_cast<int>(position));
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->text(QAccessible::Name).toStdString(), item.name);
        // Items with an empty key have only their name checked, not their accelerator.
        if (*item.key != '\0') {
            EXPECT_EQ(child->text(QAccessible::Accelerator).toStdString(), item.key);
        }
    }
}
