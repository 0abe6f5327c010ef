// ratiobooks-cli and the peers that load its exports: a running aMule or an old layout for
// aMule's folder stops an export unless --force, and info counts what the peers would drop.

#include "CliRunner.h"
#include "CreditFileBytes.h"
#include "TempDir.h"
#include "TestRecords.h"
#ifndef _WIN32
#include "PeerProcesses.h"
#endif

#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

class CliPeersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir.Path() + "/scratch");
        fs::create_directories(AMule());
        WriteBytes((AMule() / "amule.conf").string(), {});
        const auto now = static_cast<std::uint32_t>(std::time(nullptr));
        // One record the peers keep, one last seen long ago, one with nothing transferred, so
        // that each reason shows.
        WriteBytes(Input().string(),
                   NewMetBytes({MakeRecord({.hash = HashFor(1), .uploaded = 9, .lastSeen = now}),
                                MakeRecord({.hash = HashFor(2), .uploaded = 9, .lastSeen = 1}),
                                MakeRecord({.hash = HashFor(3), .lastSeen = now})}));
    }
    fs::path Input() const { return fs::path(dir.Path()) / "in.met"; }
    fs::path AMule() const { return fs::path(dir.Path()) / "aMule"; }
    CliResult Run(const std::vector<std::string>& args) {
        return RunCli(args, dir.Path(), dir.Path() + "/scratch");
    }

    TempDir dir;
    const std::vector<u8> kOld{1, 2, 3};
};

TEST_F(CliPeersTest, AnOldLayoutForAMulesFolderIsNotWrittenUnlessForced) {
    const fs::path target = AMule() / "clients.met";
    WriteBytes(target.string(), kOld);
    const CliResult refused =
        Run({"export", "--format", "old", "-o", target.string(), Input().string()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "ratiobooks-cli: " + target.string() +
                               ": aMule reads only the new clients.met layout and will replace "
                               "this file with an empty list; nothing written (--force writes it "
                               "anyway)\n");
    EXPECT_EQ(ReadBytes(target.string()), kOld);

    const CliResult forced =
        Run({"export", "--force", "--format", "old", "-o", target.string(), Input().string()});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(ReadBytes(target.string()).size(), 5u + 3 * 38);
    EXPECT_EQ(forced.err, "ratiobooks-cli: warning: When aMule loads this file, it will drop all 3 "
                          "records: it reads only the new clients.met layout\n");
}

TEST_F(CliPeersTest, RecordsThePeersWillDropAreAWarning) {
    const fs::path target = AMule() / "clients.met";
    const CliResult r = Run({"export", "--format", "new", "-o", target.string(), Input().string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ratiobooks-cli: warning: When aMule loads this file, it will drop 2 of 3 "
                     "records:\n"
                     "  1 last seen more than 150 days ago\n"
                     "  1 with nothing uploaded or downloaded\n");
    EXPECT_EQ(ReadBytes(target.string()).size(), 5u + 3 * 119) << "every record is written";
}

TEST_F(CliPeersTest, InfoSaysWhatEachPeerWouldDropNow) {
    const CliResult json = Run({"info", "--json", Input().string()});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(nlohmann::json::parse(json.out)["peerDrops"], nlohmann::json::parse(R"({
        "eMule": {"dropped": 2, "expired": 1, "noTransfer": 1, "wholeList": null},
        "aMule": {"dropped": 2, "expired": 1, "noTransfer": 1, "wholeList": null}})"));

    const CliResult text = Run({"info", Input().string()});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("\nPeers Would Drop\n"
                            "---------------------------\n"
                            "eMule would drop               2\n"
                            "  not seen 150 days            1\n"
                            "  no transfers                 1\n"
                            "aMule would drop               2\n"),
              std::string::npos)
        << text.out;
}

TEST_F(CliPeersTest, InfoNamesAWholeListAMuleWouldThrowAway) {
    WriteBytes(Input().string(),
               NewMetBytes({MakeRecord({.hash = HashFor(1),
                                        .uploaded = 9,
                                        .lastSeen = static_cast<std::uint32_t>(std::time(nullptr)),
                                        .suiSize = 81})}));
    const CliResult r = Run({"info", "--json", Input().string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["peerDrops"], nlohmann::json::parse(R"({
        "eMule": {"dropped": 0, "expired": 0, "noTransfer": 0, "wholeList": null},
        "aMule": {"dropped": 1, "expired": 0, "noTransfer": 0, "wholeList": "oversizedSui"}})"));
}

#ifndef _WIN32
TEST_F(CliPeersTest, ARunningAMuleStopsTheExportUnlessForced) {
    const fs::path target = AMule() / "clients.met";
    WriteBytes(target.string(), kOld);
    FcntlLockHolder amule((AMule() / "muleLock").string());
    ASSERT_TRUE(amule.Locked());

    const CliResult refused =
        Run({"export", "--format", "new", "-o", target.string(), Input().string()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "ratiobooks-cli: " + target.string() +
                               ": aMule is running and will overwrite this file when it next "
                               "saves; nothing written (--force writes it anyway)\n");
    EXPECT_EQ(ReadBytes(target.string()), kOld);

    // Another name in the same folder is no file aMule writes.
    const fs::path other = AMule() / "clients29b.met";
    EXPECT_EQ(Run({"export", "--format", "new", "-o", other.string(), Input().string()}).exitCode,
              0);

    const CliResult forced =
        Run({"export", "--force", "--format", "new", "-o", target.string(), Input().string()});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(ReadBytes(target.string()).size(), 5u + 3 * 119);
}

// `peers` in a home made by the test: aMule's folder with a running aMule, and an eMule inside
// the home's Wine prefix whose clients.met was cut short and whose backup is whole.
TEST_F(CliPeersTest, PeersListsTheFoldersOfAHomeAndItsWinePrefix) {
    const fs::path home = fs::path(dir.Path()) / "home";
    const fs::path aMule = home / ".aMule";
    const fs::path eMule = home / ".wine/drive_c/users/me/AppData/Local/eMule/config";
    fs::create_directories(aMule);
    fs::create_directories(eMule);
    fs::copy_file(Input(), aMule / "clients.met");
    const std::vector<u8> whole = ReadBytes(Input().string());
    WriteBytes((eMule / "clients.met").string(),
               std::vector<u8>(whole.begin(), whole.begin() + 5 + 119 + 50));
    fs::copy_file(Input(), eMule / "clients.met.bak");
    FcntlLockHolder running((aMule / "muleLock").string());
    ASSERT_TRUE(running.Locked());

    const char* oldHome = std::getenv("HOME");
    const std::string keptHome = oldHome != nullptr ? oldHome : "";
    const char* oldPrefix = std::getenv("WINEPREFIX");
    const std::string keptPrefix = oldPrefix != nullptr ? oldPrefix : "";
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("WINEPREFIX");
    const CliResult text = Run({"peers"});
    const CliResult json = Run({"peers", "--json"});
    ::setenv("HOME", keptHome.c_str(), 1);
    if (oldPrefix != nullptr)
        ::setenv("WINEPREFIX", keptPrefix.c_str(), 1);

    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, "aMule " + aMule.string() + "/\n"
                        "  running          yes\n"
                        "  clients.met      3 records, aMule would drop 2\n"
                        "  clients.met.bak  none\n"
                        "\n"
                        "eMule " + eMule.string() + "/\n"
                        "  running          no\n"
                        "  clients.met      damaged: ends after 1 of the 3 records its count "
                        "promises, eMule would drop 0\n"
                        "  clients.met.bak  3 records, eMule would drop 2\n");
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto folders = nlohmann::json::parse(json.out)["folders"];
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0]["peer"], "aMule");
    EXPECT_EQ(folders[0]["running"], true);
    EXPECT_EQ(folders[0]["clientsMet"]["records"], 3);
    EXPECT_EQ(folders[0]["clientsMet"]["wouldDrop"], 2);
    EXPECT_EQ(folders[0]["clientsMetBak"]["state"], "absent");
    EXPECT_EQ(folders[1]["peer"], "eMule");
    EXPECT_EQ(folders[1]["folder"], eMule.string() + "/");
    EXPECT_EQ(folders[1]["running"], false);
    EXPECT_EQ(folders[1]["clientsMet"]["state"], "damaged");
    EXPECT_EQ(folders[1]["clientsMet"]["records"], 1);
    EXPECT_EQ(folders[1]["clientsMet"]["recordsCounted"], 3);
    EXPECT_EQ(folders[1]["clientsMetBak"]["wouldDrop"], 2);
    // Looking wrote nothing.
    EXPECT_EQ(ReadBytes((aMule / "clients.met").string()), whole);
}
#endif

} // namespace
