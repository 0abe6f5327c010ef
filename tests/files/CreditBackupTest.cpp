// The names of a folder's backups: which files of a backup folder are a folder's own (and so
// the only ones a run merges into or removes), in which order, and what each folder is called.

#include "CaseName.h"
#include "CreditBackup.h"
#include "CreditFileBytes.h"
#include "TempDir.h"
#include "TestRecords.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace {

// One file name laid in a backup folder, judged against the label of the aMule folder
// /home/me/.aMule/.
struct NameCase {
    const char* name;
    const char* file;
    // True when BackupsIn must list the file, false when it must pass it over.
    bool ours;
};

// A folder's own name is its label, a dash, eight digits, a dash, six digits, an optional
// underscore and number, then .rbk at the very end. "aMule-home-me-.aMule-old-20240131-120000.rbk"
// begins with the label too, but "old" stands where the date must be, so a test of the prefix
// alone would claim another folder's backup. "_1" is refused because the first backup of a second
// carries no number; numbering starts at "_2".
const NameCase kNameCases[] = {
    {"Dated", "aMule-home-me-.aMule-20240131-120000.rbk", true},
    {"SecondInTheSameSecond", "aMule-home-me-.aMule-20240131-120000_2.rbk", true},
    {"AnotherFoldersBackup", "aMule-home-me-.aMule-old-20240131-120000.rbk", false},
    {"AnotherPeer", "eMule-home-me-.aMule-20240131-120000.rbk", false},
    {"IdentityCopy", "aMule-home-me-.aMule-20240131-120000.cryptkey.dat", false},
    {"NoStamp", "aMule-home-me-.aMule.rbk", false},
    {"ShortStamp", "aMule-home-me-.aMule-2024013-120000.rbk", false},
    {"LettersInTheStamp", "aMule-home-me-.aMule-2024013x-120000.rbk", false},
    {"NumberOne", "aMule-home-me-.aMule-20240131-120000_1.rbk", false},
    {"DashedNumber", "aMule-home-me-.aMule-20240131-120000-2.rbk", false},
    {"OtherExtension", "aMule-home-me-.aMule-20240131-120000.rbk.part", false},
};

class BackupNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(BackupNameTest, OnlyTheFoldersOwnDatedFilesCount) {
    TempDir dir;
    WriteBytes(dir / GetParam().file, {1});
    const auto found = BackupsIn(dir.Dir(), BackupLabel({Peer::AMule, "/home/me/.aMule/"}));
    // An assertion, since found[0] below must not be read from an empty list.
    ASSERT_EQ(found.size(), GetParam().ours ? 1u : 0u);
    if (GetParam().ours) {
        EXPECT_EQ(found[0].path, dir / GetParam().file);
    }
}

INSTANTIATE_TEST_SUITE_P(Backup, BackupNameTest, ::testing::ValuesIn(kNameCases), CaseName{});

TEST(BackupNamesTest, BackupsComeOldestFirstAndKeepTheirPairBeside) {
    TempDir dir;
    // Written out of order on purpose. As text "_10" sorts before "_2", so the expected order
    // comes out only if the number is compared as a number.
    for (const char* name : {"eMule-c-20240131-120000_10.rbk", "eMule-c-20240131-120000_2.rbk",
                             "eMule-c-20240131-120000.rbk", "eMule-c-20231231-235959.rbk"})
        WriteBytes(dir / name, {1});
    std::vector<std::string> order;
    // A name without a number reads as number 1, which puts it before "_2" of the same second.
    for (const BackupFile& file : BackupsIn(dir.Dir(), "eMule-c"))
        order.push_back(file.stamp + "/" + std::to_string(file.number));
    EXPECT_EQ(order, (std::vector<std::string>{"20231231-235959/1", "20240131-120000/1",
                                               "20240131-120000/2", "20240131-120000/10"}));
    // Only the .rbk ending is replaced. The "_2" stays, so two backups made in the same second
    // don't share one identity copy.
    EXPECT_EQ(IdentityCopyPath("/b/eMule-c-20240131-120000_2.rbk", "cryptkey.dat"),
              "/b/eMule-c-20240131-120000_2.cryptkey.dat");
}

struct LabelCase {
    const char* name;
    Peer peer;
    const char* folder;
    const char* label;
};

// A label is the peer's name and the parts of the folder joined by dashes. Separators at either
// end leave no dash behind, the dot of a hidden folder stays, and the colon of a Windows drive
// goes: "C:\Users" gives "C-Users".
const LabelCase kLabelCases[] = {
    {"HiddenFolderOfAHome", Peer::AMule, "/home/me/.aMule/", "aMule-home-me-.aMule"},
    {"WinePrefix", Peer::EMule, "/home/me/.wine/drive_c/users/me/AppData/Local/eMule/config/",
     "eMule-home-me-.wine-drive_c-users-me-AppData-Local-eMule-config"},
    {"RelativeWithoutSeparator", Peer::EMule, "config", "eMule-config"},
#ifdef _WIN32
    {"WindowsDrive", Peer::EMule, "C:\\Users\\me\\AppData\\Local\\eMule\\config\\",
     "eMule-C-Users-me-AppData-Local-eMule-config"},
#endif
};

class BackupLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(BackupLabelTest, NamesThePeerAndTheFolder) {
    EXPECT_EQ(BackupLabel({GetParam().peer, GetParam().folder}), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(Backup, BackupLabelTest, ::testing::ValuesIn(kLabelCases), CaseName{});

TEST(BackupNamesTest, ALongFolderIsCutAndTwoLongFoldersStayApart) {
    // The two folders differ only after more than 200 characters, far past the 120 a label may
    // have. A plain cut would give both the same label, and each would then take the other's
    // backups for its own.
    const std::string deep = "/srv/" + std::string(200, 'x') + "/";
    const std::string a = BackupLabel({Peer::AMule, deep + "one/"});
    const std::string b = BackupLabel({Peer::AMule, deep + "two/"});
    EXPECT_LE(a.size(), 120u);
    EXPECT_TRUE(a.starts_with("aMule-srv-xxx")) << a;
    EXPECT_NE(a, b);
}

// The run on each system's own file calls: the backup folder made with the folders above it,
// the backups of each run found again, and the oldest removed with its pair.
TEST(BackupRunTest, EachRunAddsADatedBackupAndKeepRemovesTheOldestWithItsPair) {
    TempDir dir;
    const std::string peerFolder = dir / "config";
    std::filesystem::create_directories(peerFolder);
    // BackUpFolder gets the folder with its separator at the end, and the file names below are
    // simply appended to it.
    const std::string folder = peerFolder + static_cast<char>(std::filesystem::path::preferred_separator);
    WriteBytes(folder + "preferences.dat", {1, 2});
    WriteBytes(folder + "cryptkey.dat", {3, 4});
    // Neither "deep" nor "backups" exists yet, so the first run has to create both.
    const std::string into = (std::filesystem::path(dir.Path()) / "deep" / "backups").string();
    BackupOptions options;
    options.keep = 2;
    std::vector<std::string> written;
    // Run n finds n records in clients.met, of which the backup before it already holds n - 1.
    // That is why the total is n while only one record counts as added.
    for (std::uint32_t n = 1; n <= 3; ++n) {
        WriteBytes(folder + "clients.met", NewMetBytes(SomeRecords(n)));
        // The clock moves on by 86,400 seconds, one day, for each run, so the three stamps differ
        // and sort in the order of the runs.
        const BackupReport report =
            BackUpFolder({Peer::EMule, folder}, into, options, 1'700'000'000 + 86'400 * n);
        ASSERT_TRUE(report.Succeeded()) << report.failure;
        EXPECT_EQ(report.total, n);
        EXPECT_EQ(report.added, 1u);
        EXPECT_EQ(report.previous, written.empty() ? "" : written.back());
        // With keep at 2, the first two runs have nothing to remove. The third makes a third
        // backup, so the first one goes.
        const std::vector<std::string> removed =
            n == 3 ? std::vector<std::string>{written.front()} : std::vector<std::string>{};
        EXPECT_EQ(report.removed, removed);
        // Stored only after the checks, which compare this run's report with the paths of the runs
        // before it.
        written.push_back(report.written);
    }
    // BackupsIn takes its folder with the separator at the end, which "into" lacks.
    const auto series = BackupsIn(into + static_cast<char>(std::filesystem::path::preferred_separator),
                                  BackupLabel({Peer::EMule, folder}));
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(series[0].path, written[1]);
    EXPECT_EQ(series[1].path, written[2]);
    EXPECT_EQ(ReadBytes(IdentityCopyPath(written[2], "cryptkey.dat")), (std::vector<u8>{3, 4}));
    EXPECT_FALSE(std::filesystem::exists(IdentityCopyPath(written[0], "cryptkey.dat")));
    EXPECT_FALSE(std::filesystem::exists(IdentityCopyPath(written[0], "preferences.dat")));
    // Two kept backups of three files each: the .rbk and its copies of cryptkey.dat and
    // preferences.dat. A leftover of the removed run or a temporary file would raise the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(into),
                            std::filesystem::directory_iterator()),
              6);
}

} // namespace
