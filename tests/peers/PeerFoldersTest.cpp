// Finding the peers' configuration folders: in a home and a Wine prefix made by the test (on
// Linux), in the known folders of a Windows environment made by the test (on Windows); and what
// each folder's credit files hold.

#include "CreditFileBytes.h"
#include "PeerFolders.h"
#include "ScriptedPeers.h"
#include "TempDir.h"
#include "TestRecords.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

class PeerFoldersTest : public ::testing::Test {
  protected:
    // Makes the folder below the scratch folder and returns it as FindPeerFolders gives it.
    std::string Make(const std::string& relative) {
        fs::path path = fs::path(dir.Path()) / fs::path(relative).make_preferred();
        fs::create_directories(path);
        return path.string() + kSeparator;
    }
    EnvironmentLookup Environment() const {
        return [this](const std::string& name) {
            const auto it = environment.find(name);
            return it == environment.end() ? std::string() : it->second;
        };
    }

    TempDir dir;
    std::map<std::string, std::string> environment;
};

#ifndef _WIN32
TEST_F(PeerFoldersTest, FindsAMulesFolderAndEMulesInsideWinePrefixes) {
    environment["HOME"] = dir.Path() + "/home";
    const std::string aMule = Make("home/.aMule");
    // ~/.wine with eMule per user (Vista layout, and XP's in an older prefix) and in shared mode.
    const std::string perUser = Make("home/.wine/drive_c/users/me/AppData/Local/eMule/config");
    const std::string xp = Make("home/.wine/drive_c/users/old/Local Settings/Application Data/"
                                "eMule/config");
    const std::string shared = Make("home/.wine/drive_c/Program Files (x86)/eMule/config");
    // A prefix of its own, named by WINEPREFIX, with a trailing separator.
    environment["WINEPREFIX"] = dir.Path() + "/games/";
    const std::string other = Make("games/drive_c/Program Files/eMule/config");
    // What is not found: an eMule folder without its config folder, a user without eMule.
    Make("home/.wine/drive_c/users/nobody/AppData/Local/eMule");
    Make("home/.wine/drive_c/users/Public/Documents");

    const std::vector<PeerFolder> expected{{Peer::AMule, aMule},
                                           {Peer::EMule, other},
                                           {Peer::EMule, perUser},
                                           {Peer::EMule, xp},
                                           {Peer::EMule, shared}};
    EXPECT_EQ(FindPeerFolders(Environment()), expected);

    // The same prefix named twice is looked through once.
    environment["WINEPREFIX"] = dir.Path() + "/home/.wine";
    EXPECT_EQ(FindPeerFolders(Environment()),
              (std::vector<PeerFolder>{{Peer::AMule, aMule},
                                       {Peer::EMule, perUser},
                                       {Peer::EMule, xp},
                                       {Peer::EMule, shared}}));
}

TEST_F(PeerFoldersTest, NoHomeAndNoFoldersFindNothing) {
    EXPECT_TRUE(FindPeerFolders(Environment()).empty());
    environment["HOME"] = dir.Path();
    EXPECT_TRUE(FindPeerFolders(Environment()).empty());
    // A file where the folder would be is no folder.
    WriteBytes(dir.Path() + "/.aMule", {1});
    EXPECT_TRUE(FindPeerFolders(Environment()).empty());
}
#else
TEST_F(PeerFoldersTest, FindsTheKnownFoldersOfWindows) {
    environment["APPDATA"] = dir.Path() + "\\Roaming";
    environment["LOCALAPPDATA"] = dir.Path() + "\\Local";
    environment["ProgramFiles"] = dir.Path() + "\\Programs";
    environment["ProgramW6432"] = dir.Path() + "\\Programs"; // the same folder, found once
    environment["ProgramFiles(x86)"] = dir.Path() + "\\Programs (x86)";
    const std::string aMule = Make("Roaming/aMule");
    const std::string perUser = Make("Local/eMule/config");
    const std::string shared = Make("Programs (x86)/eMule/config");
    Make("Programs/eMule"); // eMule without its config folder yet
    EXPECT_EQ(FindPeerFolders(Environment()),
              (std::vector<PeerFolder>{{Peer::AMule, aMule},
                                       {Peer::EMule, perUser},
                                       {Peer::EMule, shared}}));
}
#endif

TEST_F(PeerFoldersTest, AReportCountsEachCreditFileAndWhatThePeerWouldDrop) {
    const std::string folder = Make("config");
    ScriptedPeers peers;
    peers.running[folder] = Peer::EMule;
    // Kept, never transferred, last seen in 1970: one of each.
    WriteBytes(folder + "clients.met",
               NewMetBytes({MakeRecord({.hash = HashFor(1), .uploaded = 5, .lastSeen = 600}),
                            MakeRecord({.hash = HashFor(2), .lastSeen = 600}),
                            MakeRecord({.hash = HashFor(3), .uploaded = 5, .lastSeen = 0})}));
    // The peer's backup is damaged: its count promises four, it holds two.
    WriteBytes(folder + "clients.met.bak",
               NewMetBytes({MakeRecord({.hash = HashFor(1), .uploaded = 5, .lastSeen = 600}),
                            MakeRecord({.hash = HashFor(4), .uploaded = 5, .lastSeen = 600})},
                           4));

    const PeerFolderReport report = ReportPeerFolder({Peer::EMule, folder}, peers);
    EXPECT_EQ(report.running, Peer::EMule);
    EXPECT_TRUE(report.clientsMet.present);
    EXPECT_EQ(report.clientsMet.result, FileResult::Done);
    EXPECT_EQ(report.clientsMet.records, 3u);
    EXPECT_EQ(report.clientsMet.layout, MetLayout::New);
    EXPECT_EQ(report.clientsMet.drops.expired, 1u);
    EXPECT_EQ(report.clientsMet.drops.noTransfer, 1u);
    EXPECT_EQ(report.backup.result, FileResult::EndedInRecords);
    EXPECT_EQ(report.backup.records, 2u);
    EXPECT_EQ(report.backup.counted, 4u);
    EXPECT_EQ(report.backup.drops.Dropped(), 0u);
    // Reading wrote nothing.
    EXPECT_EQ(ReadBytes(folder + "clients.met.bak").size(), 5u + 2 * 119);

    // aMule reads no old layout: every record of it would go.
    WriteBytes(folder + "clients.met",
               OldMetBytes({MakeRecord({.hash = HashFor(1), .uploaded = 5, .lastSeen = 600})}));
    fs::remove(folder + "clients.met.bak");
    const PeerFolderReport aMule = ReportPeerFolder({Peer::AMule, folder}, ScriptedPeers{});
    EXPECT_FALSE(aMule.running);
    EXPECT_EQ(aMule.clientsMet.layout, MetLayout::Old);
    EXPECT_EQ(aMule.clientsMet.drops.listLoss, ListLoss::UnreadLayout);
    EXPECT_EQ(aMule.clientsMet.drops.Dropped(), 1u);
    EXPECT_FALSE(aMule.backup.present);

    // The file as the peers load it, not as a collection merges it: aMule gives up a file with
    // a SUI size above 80, and of a user listed twice both keep the later copy alone.
    const auto now = static_cast<std::uint32_t>(ScriptedPeers{}.now);
    WriteBytes(folder + "clients.met",
               NewMetBytes({MakeRecord({.hash = HashFor(1), .uploaded = 5, .lastSeen = now}),
                            MakeRecord({.hash = HashFor(2), .uploaded = 5, .lastSeen = now,
                                        .suiSize = 81}),
                            MakeRecord({.hash = HashFor(1), .uploaded = 9, .lastSeen = now})}));
    const PeerFolderReport asGiven = ReportPeerFolder({Peer::AMule, folder}, ScriptedPeers{});
    EXPECT_EQ(asGiven.clientsMet.drops.listLoss, ListLoss::OversizedSui);
    EXPECT_EQ(asGiven.clientsMet.drops.Dropped(), 3u);
    const PeerFolderReport ofEMule = ReportPeerFolder({Peer::EMule, folder}, ScriptedPeers{});
    EXPECT_EQ(ofEMule.clientsMet.drops.listLoss, ListLoss::None);
    EXPECT_EQ(ofEMule.clientsMet.drops.duplicates, 1u);
    EXPECT_EQ(ofEMule.clientsMet.drops.Dropped(), 1u);
}

} // namespace
