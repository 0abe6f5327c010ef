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
        // Taken from the clock because expiry is measured back from the present: a fixed time
        // would pass the 150 days sooner or later and change the counts. The lastSeen of 1 below
        // is one second into 1970, so that record is expired on any run.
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
    // Three bytes are shorter than the 5-byte header of a clients.met, so no export can produce
    // the same content by chance.
    const std::vector<u8> kOld{1, 2, 3};
};

// The refusal has to come first: it is proved by kOld still being at the target, and the forced
// export then overwrites that same file.
TEST_F(CliPeersTest, AnOldLayoutForAMulesFolderIsNotWrittenUnlessForced) {
    const fs::path target = AMule() / "clients.met";
    WriteBytes(target.string(), kOld);
    const CliResult refused =
        Run({"export", "--format", "old", "-o", target.string(), Input().string()});
    EXPECT_EQ(refused.exitCode, 1);
    // The whole of stderr is compared, so a second message or a changed word fails here too.
    EXPECT_EQ(refused.err, "ratiobooks-cli: " + target.string() +
                               ": aMule reads only the new clients.met layout and will replace "
                               "this file with an empty list; nothing written (--force writes it "
                               "anyway)\n");
    EXPECT_EQ(ReadBytes(target.string()), kOld);

    const CliResult forced =
        Run({"export", "--force", "--format", "old", "-o", target.string(), Input().string()});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    // A 5-byte header and three records of 38 bytes make 119 bytes. Force writes all three
    // records, although the warning says that aMule will drop them.
    EXPECT_EQ(ReadBytes(target.string()).size(), 5u + 3 * 38);
    // The newline at the start of the expected ending means that stderr must hold an earlier line
    // before this warning; what that line says is left open.
    EXPECT_TRUE(forced.err.ends_with("\nratiobooks-cli: warning: When aMule loads this file, it "
                                     "will drop all 3 records: it reads only the new clients.met "
                                     "layout\n"))
        << forced.err;
}

// Dropped records alone do not stop an export: the new layout goes into aMule's folder without
// --force and with exit code 0, and the counts go to stderr while stdout stays empty.
TEST_F(CliPeersTest, RecordsThePeersWillDropAreAWarning) {
    const fs::path target = AMule() / "clients.met";
    const CliResult r = Run({"export", "--format", "new", "-o", target.string(), Input().string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ratiobooks-cli: warning: When aMule loads this file, it will drop 2 of 3 "
                     "records:\n"
                     "  1 last seen more than 150 days ago\n"
                     "  1 with nothing uploaded or downloaded\n");
    // 5 + 3 * 119 = 362 bytes, so the two records aMule will drop are in the file as well.
    EXPECT_EQ(ReadBytes(target.string()).size(), 5u + 3 * 119) << "every record is written";
}

// Each bad record in the input fails for one reason: user 2 is expired but has an upload, user 3
// has no transfer but was seen now. The reasons therefore add up to the total, 1 + 1 = 2.
TEST_F(CliPeersTest, InfoSaysWhatEachPeerWouldDropNow) {
    const CliResult json = Run({"info", "--json", Input().string()});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(nlohmann::json::parse(json.out)["peerDrops"], nlohmann::json::parse(R"({
        "eMule": {"dropped": 2, "expired": 1, "noTransfer": 1, "duplicates": 0, "wholeList": null},
        "aMule": {"dropped": 2, "expired": 1, "noTransfer": 1, "duplicates": 0,
                  "wholeList": null}})"));

    const CliResult text = Run({"info", Input().string()});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // A search rather than a comparison, since the report has other sections around this one. It
    // pins the order of the peers and ends at aMule's total.
    EXPECT_NE(text.out.find("\nPeers Would Drop\n"
                            "---------------------------\n"
                            "eMule would drop               2\n"
                            "  not seen 150 days            1\n"
                            "  no transfers                 1\n"
                            "aMule would drop               2\n"),
              std::string::npos)
        << text.out;
}

TEST_F(CliPeersTest, InfoPredictsEachInputAsGivenAndTheExportAsWritten) {
    // The input as it is: aMule throws the list away for the SUI size of 81, and both peers
    // keep only the last copy of user 1. An export of the merged collection has each user once
    // and leaves that SUI out, so both peers keep both records.
    const auto now = static_cast<std::uint32_t>(std::time(nullptr));
    // Replaces the fixture's input. Both copies of user 1 are recent and have an upload, so a drop
    // there can come from the repeated hash alone.
    WriteBytes(Input().string(),
               NewMetBytes({MakeRecord({.hash = HashFor(1), .uploaded = 9, .lastSeen = now - 9}),
                            MakeRecord({.hash = HashFor(2), .uploaded = 9, .lastSeen = now,
                                        .suiSize = 81}),
                            MakeRecord({.hash = HashFor(1), .uploaded = 9, .lastSeen = now})}));
    const CliResult r = Run({"info", "--json", Input().string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json info = nlohmann::json::parse(r.out);
    ASSERT_EQ(info["inputs"].size(), 1u);
    EXPECT_EQ(info["inputs"][0]["input"], Input().string());
    // When the whole list is lost, aMule's count is all 3 records and the single reasons stay 0,
    // even though user 1 appears twice. eMule takes the list and loses just the earlier copy.
    EXPECT_EQ(info["inputs"][0]["peerDrops"], nlohmann::json::parse(R"({
        "eMule": {"dropped": 1, "expired": 0, "noTransfer": 0, "duplicates": 1, "wholeList": null},
        "aMule": {"dropped": 3, "expired": 0, "noTransfer": 0, "duplicates": 0,
                  "wholeList": "oversizedSui"}})"));
    // The top-level peerDrops describes the merged collection, unlike the one under inputs, which
    // describes the file as given.
    EXPECT_EQ(info["peerDrops"]["aMule"]["dropped"], 0);
    EXPECT_EQ(info["peerDrops"]["eMule"]["dropped"], 0);
    // The oversized SUI is still reported here although the prediction for the export no longer
    // counts it as a loss.
    EXPECT_EQ(info["secureIdent"], nlohmann::json::parse(R"({"suiSizeOver80": 1, "withoutSui": 0})"));

    // The export says what it changed.
    const fs::path target = fs::path(dir.Path()) / "scratch" / "out.met";
    // The exact match on stderr below also shows that no warning about dropped records is given:
    // the two merged records would both be kept.
    const CliResult exported =
        Run({"export", "--format", "new", "-o", target.string(), Input().string()});
    EXPECT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(exported.err, "ratiobooks-cli: warning: 1 record has a SUI size above 80, which "
                            "eMule and aMule cannot take: written without its SUI\n");
}

#ifndef _WIN32 // links there need a privilege that users and Wine's prefix lack
TEST_F(CliPeersTest, ASymbolicLinkIsCheckedAsTheFileItNames) {
    // exports/clients.met stands for the clients.met of aMule's folder: the checks look there.
    const fs::path target = AMule() / "clients.met";
    WriteBytes(target.string(), kOld);
    fs::create_directories(fs::path(dir.Path()) / "exports");
    const fs::path link = fs::path(dir.Path()) / "exports" / "clients.met";
    fs::create_symlink(target, link);
    const CliResult refused =
        Run({"export", "--format", "old", "-o", link.string(), Input().string()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("aMule reads only the new clients.met layout"), std::string::npos)
        << refused.err;
    // Read through the real path, not the link, to show that the file behind the link was left
    // alone.
    EXPECT_EQ(ReadBytes(target.string()), kOld);

    // Any name of the link will do: what counts is the file that would be written.
    const fs::path other = fs::path(dir.Path()) / "exports" / "backup.met";
    fs::create_symlink(target, other);
    // The link's own name is not clients.met, yet the old layout is refused because the link leads
    // to that file.
    EXPECT_EQ(Run({"export", "--format", "old", "-o", other.string(), Input().string()}).exitCode, 1);
    // Taken after the layout checks, so that those refusals cannot be due to a running aMule. The
    // export that follows uses the new layout, which leaves the lock as the one reason to refuse.
    FcntlLockHolder amule((AMule() / "muleLock").string());
    ASSERT_TRUE(amule.Locked());
    const CliResult running =
        Run({"export", "--format", "new", "-o", link.string(), Input().string()});
    EXPECT_EQ(running.exitCode, 1);
    EXPECT_NE(running.err.find("aMule is running"), std::string::npos) << running.err;
    EXPECT_EQ(ReadBytes(target.string()), kOld);
}
#endif

#ifndef _WIN32
TEST_F(CliPeersTest, ARunningAMuleStopsTheExportUnlessForced) {
    const fs::path target = AMule() / "clients.met";
    WriteBytes(target.string(), kOld);
    // Held until the test ends, so all three exports below run against a running aMule.
    FcntlLockHolder amule((AMule() / "muleLock").string());
    ASSERT_TRUE(amule.Locked());

    const CliResult refused =
        Run({"export", "--format", "new", "-o", target.string(), Input().string()});
    EXPECT_EQ(refused.exitCode, 1);
    // What to do about it, too.
    EXPECT_EQ(refused.err, "ratiobooks-cli: " + target.string() +
                               ": aMule is running and will overwrite this file when it next "
                               "saves; nothing written. Stop aMule, then export again (with "
                               "--force the file is written, and aMule overwrites it when it next "
                               "saves)\n");
    EXPECT_EQ(ReadBytes(target.string()), kOld);

    // Another name in the same folder is no file aMule writes.
    const fs::path other = AMule() / "clients29b.met";
    // Succeeds while the lock is still held: the refusal depends on the file to be written, not
    // just on its folder.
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
    // 5 + 119 + 50 bytes: the header still promises 3 records, but one whole record and 50 bytes
    // of the second follow.
    WriteBytes((eMule / "clients.met").string(),
               std::vector<u8>(whole.begin(), whole.begin() + 5 + 119 + 50));
    fs::copy_file(Input(), eMule / "clients.met.bak");
    FcntlLockHolder running((aMule / "muleLock").string());
    ASSERT_TRUE(running.Locked());

    const char* oldHome = std::getenv("HOME");
    // Copied into a string because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    const std::string keptHome = oldHome != nullptr ? oldHome : "";
    const char* oldPrefix = std::getenv("WINEPREFIX");
    const std::string keptPrefix = oldPrefix != nullptr ? oldPrefix : "";
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("WINEPREFIX");
    // Both runs come before any assertion on them: a failed ASSERT returns from the test and would
    // leave the changed HOME to the tests after it. WINEPREFIX is unset for them because a value
    // from the caller's shell could lead away from the .wine folder made here.
    const CliResult text = Run({"peers"});
    const CliResult json = Run({"peers", "--json"});
    ::setenv("HOME", keptHome.c_str(), 1);
    // Set again only if it existed before, since an empty WINEPREFIX is not the same as none.
    if (oldPrefix != nullptr)
        ::setenv("WINEPREFIX", keptPrefix.c_str(), 1);

    ASSERT_EQ(text.exitCode, 0) << text.err;
    // eMule would drop 0 of the damaged file because the one record that can be read is user 1,
    // recent and with an upload. The backup is a full copy of the input and loses the usual 2.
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
    // Exactly the two folders made above, so an aMule or eMule of the machine's real user must not
    // show up.
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0]["peer"], "aMule");
    EXPECT_EQ(folders[0]["running"], true);
    EXPECT_EQ(folders[0]["clientsMet"]["records"], 3);
    EXPECT_EQ(folders[0]["clientsMet"]["wouldDrop"], 2);
    EXPECT_EQ(folders[0]["clientsMet"]["wouldDropDuplicates"], 0);
    EXPECT_EQ(folders[0]["clientsMetBak"]["state"], "absent");
    EXPECT_EQ(folders[1]["peer"], "eMule");
    EXPECT_EQ(folders[1]["folder"], eMule.string() + "/");
    EXPECT_EQ(folders[1]["running"], false);
    EXPECT_EQ(folders[1]["clientsMet"]["state"], "damaged");
    // The records that could be read, against recordsCounted, the number the header gives.
    EXPECT_EQ(folders[1]["clientsMet"]["records"], 1);
    EXPECT_EQ(folders[1]["clientsMet"]["recordsCounted"], 3);
    EXPECT_EQ(folders[1]["clientsMetBak"]["wouldDrop"], 2);
    // Looking wrote nothing.
    EXPECT_EQ(ReadBytes((aMule / "clients.met").string()), whole);
}
#endif

} // namespace
