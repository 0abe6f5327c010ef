// ratiobooks-cli backup and restore as a user meets them: a home folder made by the test, with
// aMule's folder and an eMule inside the home's Wine prefix, backed up into a folder of dated
// files, run after run; a peer rewriting its clients.met in place meanwhile; and a backup put
// back into a folder.

#include "CaseName.h"
#include "ChildProcess.h"
#include "CliRunner.h"
#include "CreditFileBytes.h"
#include "PeerProcesses.h"
#include "TempDir.h"
#include "TestRecords.h"

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sys/inotify.h>

namespace {

namespace fs = std::filesystem;

const auto kNow = static_cast<std::uint32_t>(std::time(nullptr));

CreditRecord Client(std::uint32_t n, std::uint64_t uploaded, std::uint32_t seenAgo = 86'400,
                    std::uint32_t tip = 0) {
    return MakeRecord({.hash = HashFor(n),
                       .uploaded = uploaded,
                       .downloaded = 7 * n,
                       .lastSeen = kNow - seenAgo,
                       .tip = tip,
                       .suiSize = 76,
                       .suiFill = static_cast<u8>(n)});
}

const std::vector<u8> kPreferences = {0x14, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const std::vector<u8> kCryptKey(384, 0x6b);

// The environment variable set for the scope, as it was afterwards.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name); old != nullptr)
            old_ = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

class CliBackupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir.Path() + "/scratch");
        fs::create_directories(AMule());
        fs::create_directories(EMule());
        WriteBytes(AMule() + "amule.conf", {});
        WriteBytes(EMule() + "preferences.ini", {});
        for (const std::string& folder : {AMule(), EMule()}) {
            WriteBytes(folder + "preferences.dat", kPreferences);
            WriteBytes(folder + "cryptkey.dat", kCryptKey);
        }
    }

    std::string Home() const { return dir / "home"; }
    std::string AMule() const { return Home() + "/.aMule/"; }
    std::string EMule() const { return Home() + "/.wine/drive_c/users/me/AppData/Local/eMule/config/"; }
    std::string Backups() const { return dir / "backups"; }
    // The name every backup of the folder starts with.
    static std::string Label(const std::string& peer, const std::string& folder) {
        std::string path = folder.substr(1, folder.size() - 2);
        std::replace(path.begin(), path.end(), '/', '-');
        return peer + "-" + path;
    }
    // LABEL-20240131-120000.rbk, or LABEL-20240131-120000_2.rbk.
    static bool IsDated(const std::string& name, const std::string& label) {
        const auto digits = [](const std::string& text) {
            return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
        };
        if (!name.starts_with(label + "-") || !name.ends_with(".rbk"))
            return false;
        const std::string stamp = name.substr(label.size() + 1, name.size() - label.size() - 5);
        return stamp.size() >= 15 && digits(stamp.substr(0, 8)) && stamp[8] == '-' &&
               digits(stamp.substr(9, 6)) &&
               (stamp.size() == 15 || (stamp[15] == '_' && digits(stamp.substr(16))));
    }
    // The backups of the folder in the backup folder, oldest first.
    std::vector<std::string> BackupsOf(const std::string& label) const {
        std::vector<std::string> found;
        for (const std::string& name : Names()) // in order of name, which is the order of time
            if (IsDated(name, label))
                found.push_back(Backups() + "/" + name);
        return found;
    }
    std::set<std::string> Names() const {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(Backups(), ec))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Runs the tool with the home made here as HOME, and no other Wine prefix.
    CliResult Run(const std::vector<std::string>& args) {
        ScopedVariable home("HOME", Home().c_str());
        ScopedVariable prefix("WINEPREFIX", nullptr);
        return RunCli(args, dir.Path(), dir.Path() + "/scratch");
    }
    CliResult BackUp(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"backup", "--into", Backups()};
        args.insert(args.end(), extra.begin(), extra.end());
        return Run(args);
    }
    // The records of a credit file as the tool dumps them, by user hash.
    std::map<std::string, nlohmann::json> Records(const std::string& path) {
        const CliResult dump = Run({"dump", "--json", path});
        EXPECT_EQ(dump.exitCode, 0) << dump.err;
        std::map<std::string, nlohmann::json> out;
        for (const auto& record : nlohmann::json::parse(dump.out))
            out[record["userHash"]] = record;
        return out;
    }
    static std::string HashText(std::uint32_t n) {
        const UserHash hash = HashFor(n);
        std::string text;
        for (const u8 b : hash) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", b);
            text += two;
        }
        return text;
    }
    std::string Line(const std::string& peer, const std::string& folder, const std::string& read,
                     const std::string& counts, const std::string& backup, std::uint32_t total) {
        return peer + " " + folder + ": " + read + " read, " + counts + ": " + backup + " (" +
               std::to_string(total) + " records), with preferences.dat and cryptkey.dat";
    }

    TempDir dir;
};

TEST_F(CliBackupTest, TwoRunsWithAChangeBetweenKeepEveryRecordAndTheIdentityPairs) {
    WriteBytes(AMule() + "clients.met",
               NewMetBytes({Client(1, 5'000), Client(2, 6'000), Client(3, 7'000)}));
    // eMule before 0.29b: the old layout, with its TIP values in trusted.met.
    const std::vector<CreditRecord> eMule{Client(10, 100, 3'600, 41), Client(11, 200, 3'600, 42)};
    WriteBytes(EMule() + "clients.met", OldMetBytes(eMule));
    WriteBytes(EMule() + "trusted.met", TrustedBytes(eMule));

    const CliResult first = BackUp();
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::string aMuleLabel = Label("aMule", AMule());
    const std::string eMuleLabel = Label("eMule", EMule());
    ASSERT_EQ(BackupsOf(aMuleLabel).size(), 1u);
    ASSERT_EQ(BackupsOf(eMuleLabel).size(), 1u);
    const std::string aMuleFirst = BackupsOf(aMuleLabel)[0];
    const std::string eMuleFirst = BackupsOf(eMuleLabel)[0];
    EXPECT_EQ(first.out,
              Line("aMule", AMule(), "clients.met", "3 records, 3 new, 0 with lower totals",
                   aMuleFirst, 3) + "\n" +
                  Line("eMule", EMule(), "clients.met", "2 records, 2 new, 0 with lower totals",
                       eMuleFirst, 2) + "\n");
    EXPECT_EQ(first.err, "");
    // A dated native file for each folder, its identity pair beside it, and nothing else.
    EXPECT_EQ(Names().size(), 6u);
    for (const std::string& backup : {aMuleFirst, eMuleFirst}) {
        const std::string stem = backup.substr(0, backup.size() - 4);
        EXPECT_TRUE(IsNativeFile(backup));
        EXPECT_EQ(ReadBytes(stem + ".preferences.dat"), kPreferences);
        EXPECT_EQ(ReadBytes(stem + ".cryptkey.dat"), kCryptKey);
    }
    EXPECT_EQ(Records(eMuleFirst).at(HashText(11))["tip"], 42);

    // The peer meets a new client, and an old one whose totals went down (it proved its
    // identity: the peers start such a client again).
    WriteBytes(AMule() + "clients.met",
               NewMetBytes({Client(2, 6'000), Client(3, 7'000), Client(4, 900),
                            Client(1, 1, 60)}));
    const std::vector<u8> firstBytes = ReadBytes(aMuleFirst);
    const CliResult second = BackUp();
    ASSERT_EQ(second.exitCode, 0) << second.err;
    ASSERT_EQ(BackupsOf(aMuleLabel).size(), 2u);
    const std::string aMuleSecond = BackupsOf(aMuleLabel)[1];
    const std::string eMuleSecond = BackupsOf(eMuleLabel)[1];
    EXPECT_EQ(second.out,
              Line("aMule", AMule(), "clients.met", "4 records, 1 new, 1 with lower totals",
                   aMuleSecond, 4) + "\n" +
                  Line("eMule", EMule(), "clients.met", "2 records, 0 new, 0 with lower totals",
                       eMuleSecond, 2) + "\n");
    EXPECT_EQ(ReadBytes(aMuleFirst), firstBytes) << "an earlier backup is never rewritten";
    const auto records = Records(aMuleSecond);
    EXPECT_EQ(records.size(), 4u);
    EXPECT_EQ(records.at(HashText(4))["uploaded"], 900);
    EXPECT_EQ(records.at(HashText(1))["uploaded"], 1);
    EXPECT_EQ(Names().size(), 12u);
}

// The peers save in place: the file is emptied, then written record by record. This writer
// stops halfway until a reader has been and gone, then finishes the file.
TEST_F(CliBackupTest, AClientsMetBeingRewrittenInPlaceIsReadAgainOnceWhole) {
    const std::string met = AMule() + "clients.met";
    WriteBytes(met, NewMetBytes({Client(1, 5'000)}));
    std::vector<CreditRecord> rewritten;
    for (std::uint32_t n = 1; n <= 6; ++n)
        rewritten.push_back(Client(n, 1'000 * n));
    const std::vector<u8> whole = NewMetBytes(rewritten);
    const std::size_t half = 5 + 3 * sizeof(NewMetRecord) + 40;

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = StartChild([&] {
        ::close(ready[0]);
        const int watch = ::inotify_init1(IN_CLOEXEC);
        if (watch < 0 || ::inotify_add_watch(watch, met.c_str(), IN_CLOSE_NOWRITE) < 0)
            return 2;
        const int fd = ::open(met.c_str(), O_WRONLY | O_TRUNC);
        if (fd < 0 || ::write(fd, whole.data(), half) != static_cast<ssize_t>(half))
            return 3;
        (void)!::write(ready[1], "r", 1);
        alignas(inotify_event) char event[sizeof(inotify_event) + 256];
        if (::read(watch, event, sizeof event) <= 0)
            return 4;
        const std::size_t rest = whole.size() - half;
        if (::write(fd, whole.data() + half, rest) != static_cast<ssize_t>(rest))
            return 5;
        return ::close(fd) == 0 ? 0 : 6;
    });
    ::close(ready[1]);
    char go = 0;
    ASSERT_EQ(::read(ready[0], &go, 1), 1);
    ::close(ready[0]);

    const CliResult r = BackUp({AMule()});
    EXPECT_TRUE(WaitForChild(writer).ExitedWith(0));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto backups = BackupsOf(Label("aMule", AMule()));
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(r.out, Line("aMule", AMule(), "clients.met", "6 records, 6 new, 0 with lower totals",
                          backups[0], 6) + "\n");
    EXPECT_EQ(Records(backups[0]).size(), 6u);
}

struct DamagedCase {
    const char* name;
    bool wholeBak; // the peer's clients.met.bak of the last whole file
};
const DamagedCase kDamagedCases[] = {{"WithoutABak", false}, {"WithAWholeBak", true}};

class CliDamagedTest : public CliBackupTest, public ::testing::WithParamInterface<DamagedCase> {};

// A file that ends inside its records after every read is never merged: the last good backup
// stays the newest, or the peer's .bak of the last whole file is backed up instead; either way
// the run fails, so that the damage is seen.
TEST_P(CliDamagedTest, AFileThatStaysDamagedNeverReplacesAGoodBackup) {
    const std::string met = AMule() + "clients.met";
    WriteBytes(met, NewMetBytes({Client(1, 5'000), Client(2, 6'000)}));
    ASSERT_EQ(BackUp().exitCode, 0);
    const std::string label = Label("aMule", AMule());
    const std::string good = BackupsOf(label).at(0);
    const std::vector<u8> goodBytes = ReadBytes(good);

    const std::vector<u8> whole = NewMetBytes({Client(1, 5'000), Client(2, 6'000), Client(3, 1)});
    WriteBytes(met, std::vector<u8>(whole.begin(), whole.end() - 60));
    if (GetParam().wholeBak)
        WriteBytes(AMule() + "clients.met.bak", whole);
    const CliResult r = BackUp({AMule()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    const std::string damage = "ratiobooks-cli: aMule " + AMule() +
                               ": clients.met is damaged (it ends after 2 of the 3 records its "
                               "count promises) and not merged; ";
    if (!GetParam().wholeBak) {
        EXPECT_EQ(r.err, damage + "nothing written, the newest backup stays " + good + "\n");
        EXPECT_EQ(BackupsOf(label), std::vector<std::string>{good});
    } else {
        ASSERT_EQ(BackupsOf(label).size(), 2u);
        const std::string fromBak = BackupsOf(label)[1];
        EXPECT_EQ(r.err, damage + Line("aMule", AMule(), "clients.met.bak", "3 records, 1 new, 0 "
                                       "with lower totals", fromBak, 3).substr(6 + AMule().size() + 2) + "\n");
        EXPECT_EQ(Records(fromBak).size(), 3u);
    }
    EXPECT_EQ(ReadBytes(good), goodBytes);
}

INSTANTIATE_TEST_SUITE_P(Backup, CliDamagedTest, ::testing::ValuesIn(kDamagedCases), CaseName{});

TEST_F(CliBackupTest, KeepRemovesOnlyTheOldestOfTheFoldersOwnBackups) {
    WriteBytes(AMule() + "clients.met", NewMetBytes({Client(1, 5'000)}));
    fs::create_directories(Backups());
    const std::string label = Label("aMule", AMule());
    // What else a backup folder may hold: the user's notes, another folder's backups, and
    // names that only look like ours.
    const std::set<std::string> others = {
        "notes.txt", "eMule-elsewhere-20200101-000000.rbk", "eMule-elsewhere-20200101-000000.cryptkey.dat",
        label + "-old.rbk", label + "-20200101-000000.rbk.part", label + "-2020-01-01.rbk",
        label + "-x-20200101-000000.rbk"};
    for (const std::string& name : others)
        WriteBytes(Backups() + "/" + name, {1, 2, 3});
    // An earlier backup of the folder, which the runs merge into, and then let go.
    WriteBytes(Backups() + "/" + label + "-20200101-000000.rbk", NativeBytes({Client(9, 99)}));

    for (int run = 0; run < 3; ++run) {
        const CliResult r = BackUp({AMule(), "--keep", "2"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out.find("older removed") != std::string::npos, run >= 1) << r.out;
    }
    const auto kept = BackupsOf(label);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(Records(kept[1]).size(), 2u) << "the first backup's client is in every later one";
    std::set<std::string> expected = others;
    for (const std::string& backup : kept) {
        const std::string name = fs::path(backup).filename().string();
        const std::string stem = name.substr(0, name.size() - 4);
        expected.insert({name, stem + ".preferences.dat", stem + ".cryptkey.dat"});
    }
    EXPECT_EQ(Names(), expected);
    EXPECT_EQ(BackUp({AMule(), "--keep", "0"}).exitCode, 2);
}

TEST_F(CliBackupTest, TheIdentityPairIsCopiedOnlyAsAPair) {
    WriteBytes(AMule() + "clients.met", NewMetBytes({Client(1, 5'000)}));
    fs::remove(AMule() + "preferences.dat");
    // A folder the peer has not saved credits into yet has nothing to back up, and is no failure.
    const CliResult r = BackUp({AMule(), EMule()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto backups = BackupsOf(Label("aMule", AMule()));
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(r.out, "aMule " + AMule() + ": clients.met read, 1 record, 1 new, 0 with lower "
                     "totals: " + backups[0] + " (1 record) (no identity pair kept: the folder "
                     "has no preferences.dat)\n"
                     "eMule " + EMule() + ": no clients.met, nothing to back up\n");
    EXPECT_EQ(Names().size(), 1u);

    // A folder named that is not there is a failure, and the others are backed up still.
    const CliResult missing = BackUp({dir / "nowhere", AMule()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "ratiobooks-cli: eMule " + (dir / "nowhere/") +
                               ": no such folder; nothing written\n");
    EXPECT_EQ(BackupsOf(Label("aMule", AMule())).size(), 2u);
}

TEST_F(CliBackupTest, RestoreMergesWhatThePeerLearnedSinceAndKeepsTheFileItReplaces) {
    WriteBytes(AMule() + "clients.met", NewMetBytes({Client(1, 5'000), Client(2, 6'000)}));
    ASSERT_EQ(BackUp({AMule()}).exitCode, 0);
    const std::string backup = BackupsOf(Label("aMule", AMule())).at(0);

    // A reinstall: a new folder, whose peer has met one client again and one new one.
    const std::string fresh = dir / "fresh/";
    fs::create_directories(fresh);
    WriteBytes(fresh + "amule.conf", {});
    const std::vector<u8> since = NewMetBytes({Client(2, 8'000, 60), Client(3, 10)});
    WriteBytes(fresh + "clients.met", since);
    const CliResult r = Run({"restore", backup, "--to", fresh});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> copies;
    for (const auto& entry : fs::directory_iterator(fresh))
        if (entry.path().filename().string().starts_with("clients.met.replaced-"))
            copies.push_back(entry.path().string());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(r.out, "restored 3 records into " + fresh + "clients.met: 2 from the backup, 1 new "
                     "from the clients.met there\n"
                     "the file it replaces is kept as " + copies[0] + "\n");
    EXPECT_EQ(ReadBytes(copies[0]), since);
    const auto records = Records(fresh + "clients.met");
    EXPECT_EQ(ReadBytes(fresh + "clients.met").at(0), 0x12);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records.at(HashText(2))["uploaded"], 8'000) << "the newer copy's totals";
    EXPECT_EQ(records.at(HashText(1))["uploaded"], 5'000);
    EXPECT_FALSE(fs::exists(fresh + "preferences.dat")) << "without --identity";

    // Into a folder that has no clients.met yet.
    const std::string empty = dir / "empty";
    fs::create_directories(empty);
    const CliResult intoEmpty = Run({"restore", backup, "--to", empty});
    ASSERT_EQ(intoEmpty.exitCode, 0) << intoEmpty.err;
    EXPECT_EQ(intoEmpty.out, "restored 2 records into " + empty + "/clients.met: 2 from the backup\n");
}

TEST_F(CliBackupTest, RestoreIsRefusedWhileThePeerRunsThere) {
    WriteBytes(AMule() + "clients.met", NewMetBytes({Client(1, 5'000)}));
    ASSERT_EQ(BackUp({AMule()}).exitCode, 0);
    const std::string backup = BackupsOf(Label("aMule", AMule())).at(0);
    const std::vector<u8> before = ReadBytes(AMule() + "clients.met");
    FcntlLockHolder amule(AMule() + "muleLock");
    ASSERT_TRUE(amule.Locked());
    const CliResult r = Run({"restore", backup, "--to", AMule(), "--identity"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ratiobooks-cli: aMule is running with this folder and will overwrite "
                     "clients.met when it next saves; nothing restored. Stop aMule, then restore "
                     "again\n");
    EXPECT_EQ(ReadBytes(AMule() + "clients.met"), before);
    for (const auto& entry : fs::directory_iterator(AMule()))
        EXPECT_FALSE(entry.path().filename().string().find("replaced") != std::string::npos);
}

TEST_F(CliBackupTest, RestoreWithIdentityPutsThePairBackOnlyBothTogether) {
    WriteBytes(AMule() + "clients.met", NewMetBytes({Client(1, 5'000)}));
    ASSERT_EQ(BackUp({AMule()}).exitCode, 0);
    const std::string backup = BackupsOf(Label("aMule", AMule())).at(0);

    // The reinstall made a new identity.
    const std::vector<u8> newKey(384, 0x33);
    WriteBytes(AMule() + "cryptkey.dat", newKey);
    WriteBytes(AMule() + "preferences.dat", {0x14, 9, 9, 9});
    const CliResult r = Run({"restore", backup, "--to", AMule(), "--identity"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadBytes(AMule() + "preferences.dat"), kPreferences);
    EXPECT_EQ(ReadBytes(AMule() + "cryptkey.dat"), kCryptKey);
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(AMule()))
        if (entry.path().filename().string().find(".dat.replaced-") != std::string::npos)
            kept.push_back(entry.path().string());
    std::sort(kept.begin(), kept.end());
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(ReadBytes(kept[0]), newKey); // cryptkey.dat sorts first
    const std::string lastLine = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
    EXPECT_EQ(lastLine, "preferences.dat and cryptkey.dat put back; the replaced ones are kept as " +
                            kept[1] + " and " + kept[0] + "\n");

    // Again: the folder has the backup's pair now, and nothing more is kept.
    const CliResult again = Run({"restore", backup, "--to", AMule(), "--identity"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_TRUE(again.out.ends_with("\npreferences.dat and cryptkey.dat: the folder has the "
                                    "backup's pair already\n"))
        << again.out;

    // A backup whose pair is incomplete puts back nothing at all.
    const std::string stem = backup.substr(0, backup.size() - 4);
    fs::remove(stem + ".cryptkey.dat");
    const std::vector<u8> before = ReadBytes(AMule() + "clients.met");
    const CliResult refused = Run({"restore", backup, "--to", AMule(), "--identity"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "ratiobooks-cli: " + backup + ": no cryptkey.dat beside it (" + stem +
                               ".preferences.dat, " + stem + ".cryptkey.dat); nothing restored "
                               "(without --identity the credits are)\n");
    EXPECT_EQ(ReadBytes(AMule() + "clients.met"), before);
}

} // namespace
