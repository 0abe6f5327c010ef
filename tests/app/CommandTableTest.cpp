// The one table of commands: what the menus, keys and prompts are built from, when each command
// is enabled, and what running one does.

#include "DocumentFixture.h"
#include "StringTable.h"

#include <set>

// Checks the command table first as plain data, then by running commands on a document. Menus,
// shortcut keys and prompts are read from the entries that Commands() gives, and FindCommand leads
// from a number back to its entry. IsCommandEnabled decides from the CAppState flags alone, so its
// tests need no document. The tests on DocumentTest go through RunCommand and read the outcome
// from the boxes and window calls that the fixture records. These records add up, so a test clears
// the dialogs before the step it wants to judge.
TEST(CommandTable, EveryNumberOnceAndEveryMenuCommandInItsMenuInOrder) {
    std::set<unsigned> ids;
    for (const Command& command : Commands()) {
        EXPECT_TRUE(ids.insert(command.id).second) << command.id;
        // Compares addresses: the lookup must give the table's own entry, not an equal copy. A
        // number used twice would fail here as well as in the set.
        EXPECT_EQ(FindCommand(command.id), &command);
    }
    EXPECT_EQ(FindCommand(1), nullptr);

    // The tab parts a menu text from its key, and the ampersand marks the letter to press.
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"&File",
         {"&New\tCtrl+N", "&Open...\tCtrl+O", "&Save\tCtrl+S", "Save &As...", "", "E&xit\tCtrl+X"}},
        {"&Import", {"Import from directory...", "Import from file"}},
        {"Export",
         {"Export to new eMule0.29b clients.met", "Export to old eMule clients.met",
          "Export to trusted.met"}},
        {"&View", {"&Clients...\tCtrl+L"}},
        {"&Help", {"&About Tallnox Ratiobooks..."}},
    };
    // Stops the test before MenuTitles() is indexed past its end.
    ASSERT_EQ(MenuTitles().size(), expected.size());
    for (std::size_t m = 0; m < expected.size(); ++m) {
        EXPECT_EQ(MenuTitles()[m], expected[m].first);
        std::vector<std::string> items; // "" for a separator
        for (const Command& command : Commands()) {
            if (command.place != CommandPlace::Menu || command.menu != static_cast<int>(m))
                continue;
            // A separator belongs to the command after it, so its empty string goes in first: Exit
            // gives "" and then its own text.
            if (command.separatorBefore)
                items.emplace_back();
            items.emplace_back(command.menuText);
        }
        EXPECT_EQ(items, expected[m].second) << expected[m].first;
    }
    // The logo is in no menu, so the loop above passes it over and it is looked up by itself.
    const Command* logo = FindCommand(CommandId::kLogo);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->place, CommandPlace::Logo);
}

struct PromptCase {
    unsigned id;
    const char* prompt;
};

class CommandPromptTest : public ::testing::TestWithParam<PromptCase> {};

TEST_P(CommandPromptTest, PromptIsTheCommandsStringUpToItsLineBreak) {
    const Command* command = FindCommand(GetParam().id);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(PromptOf(*command), GetParam().prompt);
}

// The numbers are written out instead of taken from CommandId, so a changed constant makes the
// lookup fail here.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandPromptTest,
    ::testing::Values(PromptCase{57600, "Create a new Tallnox empty rbk-file "},
                      PromptCase{57601, "Open an existing Tallnox rbk-file"},
                      PromptCase{57603, "Save the active Tallnox rbk-file"},
                      PromptCase{57604, "Save the active Tallnox rbk-file with a new name"},
                      PromptCase{57665, "Quit the application"},
                      PromptCase{132,
                                 "Imports clients.met and trusted.met from a selected directory"},
                      PromptCase{133, "Imports data from a clients.met file"},
                      PromptCase{57664, "Show the program's version and authors"},
                      PromptCase{160, "Show every client of the collection"},
                      // The logo's prompt is the import dialog's title.
                      PromptCase{131, "Import a eMule clients.met"}));

TEST(CommandTable, ShortcutKeys) {
    struct KeyCase {
        unsigned id;
        unsigned key;
        bool ctrl, shift;
    };
    const KeyCase keys[] = {
        {CommandId::kFileNew, 'N', true, false},      {CommandId::kFileOpen, 'O', true, false},
        {CommandId::kFileSave, 'S', true, false},     {CommandId::kAppExit, 'X', true, false},
        {CommandId::kNextPane, kKeyF6, false, false}, {CommandId::kPrevPane, kKeyF6, false, true},
        {CommandId::kShowClients, 'L', true, false},
    };
    // Counting the commands that have a key, where 0 means none, catches a shortcut that the list
    // above does not name.
    std::size_t withKey = 0;
    for (const Command& command : Commands())
        withKey += command.key.key != 0;
    EXPECT_EQ(withKey, std::size(keys));
    for (const KeyCase& c : keys) {
        const Command* command = FindCommand(c.id);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->key.key, c.key) << c.id;
        EXPECT_EQ(command->key.ctrl, c.ctrl) << c.id;
        EXPECT_EQ(command->key.shift, c.shift) << c.id;
    }
}

struct RuleCase {
    bool hasData, hasFileName;
    bool save, saveAs, exports;
};

class EnableRuleTest : public ::testing::TestWithParam<RuleCase> {};

// The flags are set straight on a fresh state, so each rule is tested apart from the commands that
// would change them.
TEST_P(EnableRuleTest, SaveNeedsDataAndAFileNameSaveAsAndExportsNeedData) {
    CAppState state;
    state.hasData = GetParam().hasData;
    state.hasFileName = GetParam().hasFileName;
    EXPECT_EQ(IsCommandEnabled(CommandId::kFileSave, state), GetParam().save);
    EXPECT_EQ(IsCommandEnabled(CommandId::kFileSaveAs, state), GetParam().saveAs);
    for (unsigned id :
         {CommandId::kExportNewMet, CommandId::kExportOldMet, CommandId::kExportTrusted})
        EXPECT_EQ(IsCommandEnabled(id, state), GetParam().exports) << id;
    // Stays disabled in all four states, although it has a menu entry and a prompt.
    EXPECT_FALSE(IsCommandEnabled(CommandId::kImportDirectory, state));
    for (unsigned id :
         {CommandId::kFileNew, CommandId::kFileOpen, CommandId::kImportFile, CommandId::kAppExit,
          CommandId::kAppAbout, CommandId::kLogo, CommandId::kShowClients})
        EXPECT_TRUE(IsCommandEnabled(id, state)) << id;
}

// All four combinations of the two flags. A file name without data enables none of the commands
// that depend on them.
INSTANTIATE_TEST_SUITE_P(States, EnableRuleTest,
                         ::testing::Values(RuleCase{false, false, false, false, false},
                                           RuleCase{false, true, false, false, false},
                                           RuleCase{true, false, false, true, true},
                                           RuleCase{true, true, true, true, true}));

TEST_F(DocumentTest, ADisabledCommandDoesNothing) {
    WriteBytes(folder / "clients.met", NewMetBytes(SampleRecords(2)));
    Import(folder / "clients.met"); // data, but no file name
    dialogs.Clear();
    // Save also needs a file name, which an import does not give, so RunCommand refuses and
    // returns false.
    EXPECT_FALSE(RunCommand(document, CommandId::kFileSave));
    EXPECT_FALSE(RunCommand(document, CommandId::kImportDirectory));
    // A number that is in no entry is refused in the same way as a disabled command.
    EXPECT_FALSE(RunCommand(document, 4242));
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_FALSE(State().isSaved);
    // The imported file is still alone in the folder, so the refused save wrote nothing.
    EXPECT_EQ(folder.Entries(), std::set<std::string>{"clients.met"});
}

TEST_F(DocumentTest, AboutAndTheLogoOpenTheAboutBoxAndTheF6KeysDoNothing) {
    Run(CommandId::kAppAbout);
    Run(CommandId::kLogo);
    const auto abouts = dialogs.Boxes(AppBox::Kind::About);
    ASSERT_EQ(abouts.size(), 2u);
    for (const AppBox& box : abouts)
        EXPECT_EQ(box.owner, PromptOwner::MainWindow);
    // The count over all kinds shows that no other box came up beside the two About boxes.
    EXPECT_EQ(dialogs.boxes.size(), 2u);

    dialogs.Clear();
    // True means that the command was enabled and ran, even though it leaves no box and no change
    // to the window.
    EXPECT_TRUE(RunCommand(document, CommandId::kNextPane));
    EXPECT_TRUE(RunCommand(document, CommandId::kPrevPane));
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_FALSE(frame.closed);
    EXPECT_EQ(frame.shown, 0);
}

TEST_F(DocumentTest, TheClientsCommandAsksTheWindowForItsViewWithDataOrWithout) {
    EXPECT_TRUE(RunCommand(document, CommandId::kShowClients));
    EXPECT_EQ(frame.clientsShown, 1);
    WriteBytes(folder / "clients.met", NewMetBytes(SampleRecords(2)));
    Import(folder / "clients.met");
    // Drops the boxes of the import, so that the last check speaks for the clients command alone.
    dialogs.Clear();
    EXPECT_TRUE(RunCommand(document, CommandId::kShowClients));
    // The counter is not reset between the two runs, so the second one brings it to 2.
    EXPECT_EQ(frame.clientsShown, 2);
    EXPECT_TRUE(dialogs.boxes.empty());
}
