// The names of a folder's backups: which files of a backup folder are a folder's own (and so
// the only ones a run merges into or removes), in which order, and what each folder is called.

#include "CaseName.h"
#include "CreditBackup.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char* name;
    const char* file;
    bool ours;
};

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
    ASSERT_EQ(found.size(), GetParam().ours ? 1u : 0u);
    if (GetParam().ours) {
        EXPECT_EQ(found[0].path, dir / GetParam().file);
    }
}

INSTANTIATE_TEST_SUITE_P(Backup, BackupNameTest, ::testing::ValuesIn(kNameCases), CaseName{});

TEST(BackupNamesTest, BackupsComeOldestFirstAndKeepTheirPairBeside) {
    TempDir dir;
    for (const char* name : {"eMule-c-20240131-120000_10.rbk", "eMule-c-20240131-120000_2.rbk",
                             "eMule-c-20240131-120000.rbk", "eMule-c-20231231-235959.rbk"})
        WriteBytes(dir / name, {1});
    std::vector<std::string> order;
    for (const BackupFile& file : BackupsIn(dir.Dir(), "eMule-c"))
        order.push_back(file.stamp + "/" + std::to_string(file.number));
    EXPECT_EQ(order, (std::vector<std::string>{"20231231-235959/1", "20240131-120000/1",
                                               "20240131-120000/2", "20240131-120000/10"}));
    EXPECT_EQ(IdentityCopyPath("/b/eMule-c-20240131-120000_2.rbk", "cryptkey.dat"),
              "/b/eMule-c-20240131-120000_2.cryptkey.dat");
}

struct LabelCase {
    const char* name;
    Peer peer;
    const char* folder;
    const char* label;
};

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
    const std::string deep = "/srv/" + std::string(200, 'x') + "/";
    const std::string a = BackupLabel({Peer::AMule, deep + "one/"});
    const std::string b = BackupLabel({Peer::AMule, deep + "two/"});
    EXPECT_LE(a.size(), 120u);
    EXPECT_TRUE(a.starts_with("aMule-srv-xxx")) << a;
    EXPECT_NE(a, b);
}

} // namespace
