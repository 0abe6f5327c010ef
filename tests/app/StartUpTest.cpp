// The document as it stands right after start-up, the working paths it starts from, the version
// and the string table.

#include "DocumentFixture.h"
#include "StringTable.h"
#include "Version.h"

#include <filesystem>

using S = CreditStats;

// A zero counter still reads "0"; just the rows whose value is None are blank, so an empty report
// can be told from one whose values are not drawn.
TEST_F(DocumentTest, StartsWithNoDataAndTheSaveAndExportCommandsDisabled) {
    EXPECT_FALSE(State().hasData);
    EXPECT_FALSE(State().isSaved);
    EXPECT_FALSE(State().hasFileName);
    for (const StatCounter& counter : StatCounters())
        EXPECT_EQ(State().stats.*counter.member, 0u) << counter.key;
    for (const ReportRow& row : ReportRows())
        EXPECT_EQ(RowValueText(row, State().stats), row.value == RowValue::None ? "" : "0")
            << row.Name();

    // Besides saving and exporting, importing a directory is disabled at this point, while
    // importing a single file is enabled. A failure prints the command's number.
    const std::pair<unsigned, bool> expected[] = {
        {CommandId::kFileNew, true},       {CommandId::kFileOpen, true},
        {CommandId::kFileSave, false},     {CommandId::kFileSaveAs, false},
        {CommandId::kAppExit, true},       {CommandId::kImportDirectory, false},
        {CommandId::kImportFile, true},    {CommandId::kExportNewMet, false},
        {CommandId::kExportOldMet, false}, {CommandId::kExportTrusted, false},
        {CommandId::kAppAbout, true},      {CommandId::kLogo, true},
        {CommandId::kShowClients, true},
    };
    for (const auto& [id, enabled] : expected)
        EXPECT_EQ(Enabled(id), enabled) << id;

    EXPECT_EQ(document.baseTitle, kBaseTitle);
    EXPECT_TRUE(dialogs.boxes.empty());
}

// The version is spelled out once, in the first check. The other texts are expected to be built
// from kVersionText, so a title or message left at another version fails here.
TEST(Version, IsTheOneTheProgramShowsEverywhere) {
    EXPECT_STREQ(kVersionText, "0.063");
    EXPECT_EQ(LoadResString(StringId::kMainTitle),
              std::string("Tallnox Ratiobooks V") + kVersionText);
    EXPECT_EQ(LoadResString(StringId::kIdleMessage),
              std::string("Tallnox Ratiobook V") + kVersionText + " ready...");
    EXPECT_EQ(AboutBoxText().versionLine,
              std::string("Tallnox Ratiobooks Version ") + kVersionText);
    EXPECT_EQ(AboutBoxText().caption, "About Tallnox Ratiobooks");
}

// An id without an entry, such as 137, loads as an empty string, so FindResString() is the one to
// ask when a missing entry must be told from an empty one.
TEST(StringTable, MissingIdsLoadAsEmptyAndPromptsStopAtTheLineBreak) {
    EXPECT_EQ(LoadResString(57344), "Tallnox Ratiobooks");
    EXPECT_EQ(LoadResString(128), std::string("Tallnox Ratiobooks V") + kVersionText);
    EXPECT_EQ(LoadResString(137), "");
    EXPECT_FALSE(FindResString(137).has_value());
    const std::string saveAs = LoadResString(57604); // the prompt, then the tooltip text
    // Must hold before the next check: without a line break, substr() up to npos returns the whole
    // text, and the prompt would no longer be shown to stop anywhere.
    ASSERT_NE(saveAs.find('\n'), std::string::npos);
    EXPECT_EQ(CommandPrompt(57604), saveAs.substr(0, saveAs.find('\n')));
    EXPECT_EQ(CommandPrompt(1), "");
}

// ---- Working paths --------------------------------------------------------------------------

enum class ConfigEntry { None, Folder, File };

// The parameter is what the name "config" stands for in the start folder: nothing, a folder or a
// plain file.
class WorkingPathsTest : public ::testing::TestWithParam<ConfigEntry> {};

// The plain file is the case that a mere test for existence would get wrong: the data folder must
// then stay the start folder. The entry is created before MakeWorkingPaths() is called, because
// the result depends on what is on disk at that moment.
TEST_P(WorkingPathsTest, DataFolderIsConfigOnlyWhenThatIsAFolder) {
    TempDir start;
    if (GetParam() == ConfigEntry::Folder)
        std::filesystem::create_directory(start / "config");
    if (GetParam() == ConfigEntry::File)
        WriteBytes(start / "config", {1, 2, 3});

    const WorkingPaths paths = MakeWorkingPaths(start.Path());
    const std::string data =
        GetParam() == ConfigEntry::Folder ? Joined(start.Path(), "config") : start.Path();
    EXPECT_EQ(paths.startDirectory, start.Path());
    EXPECT_EQ(paths.dataDirectory, data);
    EXPECT_EQ(paths.nativeFilePath, Joined(data, "*.rbk"));
}

INSTANTIATE_TEST_SUITE_P(ConfigEntries, WorkingPathsTest,
                         ::testing::Values(ConfigEntry::None, ConfigEntry::Folder,
                                           ConfigEntry::File));

TEST(WorkingPaths, RootGetsADoubledSeparator) {
#ifdef _WIN32
    const std::string root = "C:\\";
#else
    const std::string root = "/";
#endif
    const WorkingPaths paths = MakeWorkingPaths(root);
    EXPECT_EQ(paths.startDirectory, root);
    // The real root of the machine is used, and it may happen to have a config folder, which then
    // becomes the data folder; the plain root is expected only without one.
    if (std::filesystem::is_directory(Joined(root, "config"))) {
        EXPECT_EQ(paths.nativeFilePath, Joined(Joined(root, "config"), "*.rbk"));
    } else {
        EXPECT_EQ(paths.dataDirectory, root);
        EXPECT_EQ(paths.nativeFilePath, root + kPathSeparator + "*.rbk");
        EXPECT_EQ(paths.nativeFilePath.substr(0, root.size() + 1), root + kPathSeparator);
    }
}

TEST(WorkingPaths, CurrentDirectoryIsComplete) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows keeps the current directory within MAX_PATH";
#endif
    // Deeper than any fixed buffer of a few hundred characters.
    TempDir start;
    std::string deep = start.Path();
    // Twelve names of 40 characters, each with a separator, add 492 characters to the start path,
    // so a result cut short at 480 or less fails the size check below.
    for (int i = 0; i < 12; ++i)
        deep = Joined(deep, std::string(40, static_cast<char>('a' + i)));
    std::filesystem::create_directories(deep);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(deep);
    const std::string current = CurrentDirectory();
    // The current directory belongs to the whole process, so it is put back before anything is
    // checked and before the temporary folder goes out of scope.
    std::filesystem::current_path(previous);
    EXPECT_GT(current.size(), 480u);
    // Both sides are resolved first, since the temporary folder may be reached through a symbolic
    // link that the reported directory no longer contains.
    EXPECT_EQ(std::filesystem::canonical(current), std::filesystem::canonical(deep));
}

// The config folder has to exist before Start(), whose paths are checked next.
TEST_F(DocumentTest, StartedBesideAConfigFolderTheNativeDialogsStartThereAndImportsDoNot) {
    std::filesystem::create_directory(folder / "config");
    Start();
    EXPECT_EQ(document.startDirectory, folder.Path());
    EXPECT_EQ(document.dataDirectory, Joined(folder.Path(), "config"));

    // Each cancel is set up ahead of the command whose dialog it answers. Opening must propose
    // "*.rbk" in config, importing "*.met" in the start folder.
    dialogs.CancelFile();
    Run(CommandId::kFileOpen);
    dialogs.CancelFile();
    Run(CommandId::kImportFile);
    const auto files = dialogs.Boxes(AppBox::Kind::FileDialog);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].options.initialFileName, Joined(Joined(folder.Path(), "config"), "*.rbk"));
    EXPECT_EQ(files[1].options.initialFileName, Joined(folder.Path(), "*.met"));
}
