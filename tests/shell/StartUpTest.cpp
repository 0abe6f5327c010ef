// The program as it stands right after start-up, and the working paths it starts from.

#include "CommandIds.h"
#include "ShellFixture.h"
#include "StringTable.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>
#include <filesystem>
#include <unistd.h>

namespace {

// The rows whose value is a number. The other seven of the sixteen, 0, 1, 5 to 8 and 13, are
// headings, rules or blanks with an empty value.
constexpr int kValueRows[] = {2, 3, 4, 9, 10, 11, 12, 14, 15};

} // namespace

// Start-up must leave no data, no file name and zero in every counter. New, Open, Import from
// file, Exit and About are then the only commands available.
TEST_F(ShellTest, StartsWithNoDataAndTheSaveAndExportCommandsGreyed) {
    // isSaved is false although there is nothing to save, so it has to be read together with
    // hasData.
    EXPECT_FALSE(app->appState.hasData);
    EXPECT_FALSE(app->appState.isSaved);
    EXPECT_FALSE(app->appState.hasFileName);
    for (int row : kValueRows)
        EXPECT_EQ(Value(row).toStdString(), "0") << "row " << row;

    EXPECT_TRUE(Enabled(CommandId::kFileNew));
    EXPECT_TRUE(Enabled(CommandId::kFileOpen));
    EXPECT_FALSE(Enabled(CommandId::kFileSave));
    EXPECT_FALSE(Enabled(CommandId::kFileSaveAs));
    EXPECT_TRUE(Enabled(CommandId::kAppExit));
    EXPECT_FALSE(Enabled(CommandId::kImportDirectory));
    EXPECT_TRUE(Enabled(CommandId::kImportFile));
    EXPECT_FALSE(Enabled(CommandId::kExportNewMet));
    EXPECT_FALSE(Enabled(CommandId::kExportOldMet));
    EXPECT_FALSE(Enabled(CommandId::kExportTrusted));
    EXPECT_TRUE(Enabled(CommandId::kAppAbout));

    EXPECT_EQ(Title(), kBaseTitle);
    EXPECT_EQ(frame->baseTitle, kBaseTitle);
    EXPECT_EQ(frame->StatusText().toStdString(), "Tallnox Ratiobook V0.063 ready...");
    // Starting up must not open a box of any kind.
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(ShellTest, WindowIsFixedAt480By320WithoutMinimiseOrMaximise) {
    // The outer size, with whatever frame the window system draws around it.
    EXPECT_EQ(frame->frameGeometry().size(), QSize(480, 320));
    // Equal limits are what stop the user from resizing the window. They apply to the area inside
    // the window frame, so they can be smaller than 480 by 320.
    EXPECT_EQ(frame->minimumSize(), frame->maximumSize());
    const Qt::WindowFlags flags = frame->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(frame->isVisible());
}

// The text after a tab is what Qt shows in the shortcut column of the menu. The empty entry under
// File is the separator, which counts as an action and so as one of the six items.
TEST_F(ShellTest, MenusCarryTheirTitlesAndItemsInOrder) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"&File",
         {"&New\tCtrl+N", "&Open...\tCtrl+O", "&Save\tCtrl+S", "Save &As...", "", "E&xit\tCtrl+X"}},
        {"&Import", {"Import from directory...", "Import from file"}},
        {"Export",
         {"Export to new eMule0.29b clients.met", "Export to old eMule clients.met",
          "Export to trusted.met"}},
        {"&Help", {"&About Tallnox Ratiobooks..."}},
    };
    const auto menus = frame->menuBar()->actions();
    // The sizes are fatal checks, since the loops index both lists by the expected count.
    ASSERT_EQ(menus.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t m = 0; m < expected.size(); ++m) {
        EXPECT_EQ(menus[m]->text().toStdString(), expected[m].first);
        const auto items = menus[m]->menu()->actions();
        ASSERT_EQ(items.size(), static_cast<qsizetype>(expected[m].second.size()));
        for (std::size_t i = 0; i < expected[m].second.size(); ++i)
            EXPECT_EQ(items[i]->text().toStdString(), expected[m].second[i]);
    }
    // The logo sits at the right end of the menu bar.
    EXPECT_EQ(frame->menuBar()->cornerWidget(Qt::TopRightCorner), frame->logoItem);
    // Half of the 480 pixel window width.
    EXPECT_EQ(frame->logoItem->sizeHint().width(), 240);
}

// Holds plain numbers instead of CommandId names, so a changed constant shows up here as a missing
// action or a wrong prompt.
struct PromptCase {
    unsigned id;
    const char* prompt;
};

class StatusPromptTest : public ShellTest, public ::testing::WithParamInterface<PromptCase> {};

// showStatusText sends the frame the same status tip event that hovering over the item would, so
// no pointer has to be moved. Clearing the message must bring the ready text back.
TEST_P(StatusPromptTest, MessagePaneShowsThePromptOfTheItemUnderThePointer) {
    QAction* action = frame->CommandAction(GetParam().id);
    ASSERT_NE(action, nullptr);
    action->showStatusText(frame);
    EXPECT_EQ(frame->StatusText().toStdString(), GetParam().prompt);
    frame->statusBar->clearMessage();
    EXPECT_EQ(frame->StatusText().toStdString(), "Tallnox Ratiobook V0.063 ready...");
}

// Texts are compared exactly, including the space at the end of the first prompt.
INSTANTIATE_TEST_SUITE_P(
    Commands, StatusPromptTest,
    ::testing::Values(PromptCase{57600, "Create a new Tallnox empty rbk-file "},
                      PromptCase{57601, "Open an existing Tallnox rbk-file"},
                      PromptCase{57603, "Save the active Tallnox rbk-file"},
                      PromptCase{57604, "Save the active Tallnox rbk-file with a new name"},
                      PromptCase{57665, "Quit the application"},
                      PromptCase{132,
                                 "Imports clients.met and trusted.met from a selected directory"},
                      PromptCase{133, "Imports data from a clients.met file"},
                      PromptCase{134, "Exports data to a eMule0.29b clients.met"},
                      PromptCase{135, "Exports data to a old eMule clients.met"},
                      PromptCase{136, "Exports data to a lovelace trusted.met"}));

// The same text is the caption of the file dialog that Import from file opens.
TEST_F(ShellTest, LogoPromptIsTheImportTitle) {
    EXPECT_EQ(frame->logoItem->statusTip().toStdString(), "Import a eMule clients.met");
}

// Checks rows, headings and column widths before any import. Tests elsewhere address values by row
// number, so moving a row here means changing those numbers too.
TEST_F(ShellTest, ReportHasSixteenFixedRowsLaidOutOnce) {
    QTreeWidget* list = frame->infoView->listCtrl;
    ASSERT_EQ(list->topLevelItemCount(), 16);
    ASSERT_EQ(list->columnCount(), 3);
    EXPECT_EQ(list->headerItem()->text(0).toStdString(), "Description");
    EXPECT_EQ(list->headerItem()->text(1).toStdString(), "Value");
    EXPECT_EQ(list->headerItem()->text(2).toStdString(), "");
    // Rows 14 and 15 have no text in this column; their labels stand to the right of the value, in
    // column 2.
    const char* labels[16] = {"Credit File Info",
                              "---------------------------",
                              "Number of Clients",
                              "Clients with SUI",
                              "Clients with TIP",
                              "",
                              "",
                              "Import Info",
                              "---------------------------",
                              "Clients",
                              "Clients with SUI",
                              "Clients with TIP",
                              "Empty Clients",
                              "",
                              "",
                              ""};
    for (int row = 0; row < 16; ++row)
        EXPECT_EQ(frame->infoView->CellText(row, 0).toStdString(), labels[row]) << row;
    for (int row : {0, 1, 5, 6, 7, 8, 13})
        EXPECT_EQ(Value(row).toStdString(), "") << row;
    EXPECT_EQ(frame->infoView->CellText(14, 2).toStdString(), "New Clients");
    EXPECT_EQ(frame->infoView->CellText(15, 2).toStdString(), "Updated Clients");
    // The mask drops the vertical part of the alignment, which this test leaves open.
    EXPECT_EQ(list->topLevelItem(9)->textAlignment(1) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_FALSE(list->header()->sectionsClickable());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);

    // A second call must not add rows: it would give 32 if the set were appended again.
    frame->infoView->SetupRows();
    EXPECT_EQ(list->topLevelItemCount(), 16);

    // The last column takes what the first two leave.
    const int inner = frame->infoView->width() - 2 * list->frameWidth();
    // The first two columns have fixed widths, 120 + 120 = 240, and the third gets the rest. An
    // inner width of 470, for example, would leave it 230.
    EXPECT_EQ(list->columnWidth(0), 120);
    EXPECT_EQ(list->columnWidth(1), 120);
    EXPECT_EQ(list->columnWidth(2), inner - 240);
}

// ---- Working paths --------------------------------------------------------------------------

enum class ConfigEntry { None, Folder, File };

// Runs once for each state of the name "config" in the start folder: absent, a folder, or a plain
// file.
class WorkingPathsTest : public ::testing::TestWithParam<ConfigEntry> {};

TEST_P(WorkingPathsTest, DataFolderIsConfigOnlyWhenThatIsAFolder) {
    TempFolder start;
    if (GetParam() == ConfigEntry::Folder)
        std::filesystem::create_directory(start / "config");
    if (GetParam() == ConfigEntry::File)
        WriteBytes(start / "config", {1, 2, 3});

    const WorkingPaths paths = MakeWorkingPaths(start.Path());
    const std::string data =
        GetParam() == ConfigEntry::Folder ? start.Path() + "/config" : start.Path();
    EXPECT_EQ(paths.startDirectory, start.Path());
    EXPECT_EQ(paths.dataDirectory, data);
    EXPECT_EQ(paths.nativeFilePath, data + "/*.rbk");
}

INSTANTIATE_TEST_SUITE_P(ConfigEntries, WorkingPathsTest,
                         ::testing::Values(ConfigEntry::None, ConfigEntry::Folder,
                                           ConfigEntry::File));

TEST(WorkingPaths, RootGetsADoubledSeparator) {
    const WorkingPaths paths = MakeWorkingPaths("/");
    EXPECT_EQ(paths.startDirectory, "/");
    // The machine running the test may have a config folder at its root, which would then be
    // chosen, so both outcomes are covered.
    if (std::filesystem::is_directory("//config")) {
        EXPECT_EQ(paths.nativeFilePath, "//config/*.rbk");
    } else {
        EXPECT_EQ(paths.dataDirectory, "/");
        EXPECT_EQ(paths.nativeFilePath, "//*.rbk");
    }
}

TEST(WorkingPaths, CurrentDirectoryIsComplete) {
    // Deeper than any fixed buffer of a few hundred characters.
    TempFolder start;
    std::string deep = start.Path();
    // Twelve levels of 41 characters each, a separator and 40 letters, add 492 to the temporary
    // path, which is enough for the check against 480. A single name stays short because file
    // systems limit the length of one component.
    for (int i = 0; i < 12; ++i)
        deep += "/" + std::string(40, static_cast<char>('a' + i));
    std::filesystem::create_directories(deep);
    // The working directory belongs to the whole process, so it is remembered here and put back
    // before the results are checked. Otherwise later tests would start in a folder that is
    // removed at the end of this one.
    const auto previous = std::filesystem::current_path();
    ASSERT_EQ(::chdir(deep.c_str()), 0);
    const std::string current = CurrentDirectory();
    std::filesystem::current_path(previous);
    EXPECT_GT(current.size(), 480u);
    // Both sides are resolved first, since the system reports the current directory without
    // symbolic links while the temporary path may contain some.
    EXPECT_EQ(std::filesystem::canonical(current), std::filesystem::canonical(deep));
}

// SetUp has already started the program without a config folder, and the data folder is chosen at
// start-up, so the program is started again once the folder exists. Open must then begin in
// config, while the import begins in the start folder.
TEST_F(ShellTest, StartedBesideAConfigFolderTheNativeDialogsStartThereAndImportsDoNot) {
    std::filesystem::create_directory(folder / "config");
    Start();
    EXPECT_EQ(app->startDirectory, folder.Path());
    EXPECT_EQ(app->dataDirectory, folder / "config");

    // One cancel is queued for each command; the dialogs are opened only to record the path they
    // start from.
    dialogs.CancelFile();
    frame->RunCommand(CommandId::kFileOpen);
    dialogs.CancelFile();
    frame->RunCommand(CommandId::kImportFile);
    const auto files = Boxes(ShellBox::Kind::FileDialog);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].request.initialFileName, folder.Path() + "/config/*.rbk");
    EXPECT_EQ(files[1].request.initialFileName, folder.Path() + "/*.met");
}

// LoadResString gives an empty string for a missing id, so only FindResString can tell a missing
// entry from an empty one. CommandPrompt returns just the part before the line break and is empty
// for an unknown id.
TEST(StringTable, MissingIdsLoadAsEmptyAndPromptsStopAtTheLineBreak) {
    EXPECT_EQ(LoadResString(57344), "Tallnox Ratiobooks");
    EXPECT_EQ(LoadResString(128), "Tallnox Ratiobooks V0.063");
    EXPECT_EQ(LoadResString(137), "");
    EXPECT_FALSE(FindResString(137).has_value());
    EXPECT_EQ(CommandPrompt(57604), "Save the active Tallnox rbk-file with a new name");
    EXPECT_EQ(CommandPrompt(1), "");
}
