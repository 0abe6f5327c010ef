// The real aMule daemon loads what we export: each case exports a store into a configuration
// folder of aMule's own, runs amuled there with no network, checks that the running-peer check
// sees it, stops it as a user would, and compares the clients.met aMule saved on its way out
// with the records we predicted it keeps.

#include "CaseName.h"
#include "CreditBackup.h"
#include "PeerAwareness.h"
#include "PeerProcesses.h"
#include "CreditFileBytes.h"
#include "ScriptedDocument.h"
#include "TempDir.h"
#include "TestRecords.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <set>
#include <sstream>

namespace {

using namespace std::chrono_literals;

bool InPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// How to run a program with no network here: a network namespace of its own, made as root or,
// for everyone else, inside a user namespace of their own. Empty when neither is allowed.
std::vector<std::string> NoNetworkPrefix() {
    const char* const asRoot[] = {"unshare", "-n", "true", nullptr};
    if (RunQuietly(asRoot) == 0)
        return {"unshare", "-n"};
    const char* const asUser[] = {"unshare", "-r", "-n", "true", nullptr};
    if (RunQuietly(asUser) == 0)
        return {"unshare", "-r", "-n"};
    return {};
}

// The least aMule needs to run as a daemon: external connections on (amuled refuses to start
// without them), and no attempt to reach any network.
const char kAMuleConf[] = "[eMule]\n"
                          "ConnectToKad=0\n"
                          "ConnectToED2K=0\n"
                          "[ExternalConnect]\n"
                          "AcceptExternalConnections=1\n"
                          "ECPassword=5f4dcc3b5aa765d61d8327deb882cf99\n";

bool FileContains(const std::string& path, const std::string& text) {
    const auto bytes = ReadBytes(path);
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// The records of a new-layout clients.met, each as its 119 bytes; empty when the file is not
// one.
std::set<std::vector<u8>> NewMetRecords(const std::vector<u8>& file) {
    std::set<std::vector<u8>> out;
    if (file.size() < 5 || file[0] != 0x12)
        return out;
    std::uint32_t count = 0;
    std::memcpy(&count, file.data() + 1, 4); // little-endian, as the host of these tests
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = 5 + std::size_t{i} * sizeof(NewMetRecord);
        if (at + sizeof(NewMetRecord) > file.size())
            break;
        out.emplace(file.begin() + static_cast<std::ptrdiff_t>(at),
                    file.begin() + static_cast<std::ptrdiff_t>(at + sizeof(NewMetRecord)));
    }
    return out;
}

struct DaemonCase {
    const char* name;
    MetLayout layout;
    std::vector<RecordSpec> (*records)(std::uint32_t now);
    std::size_t expectedKept;
    // The peer's own clients.met.bak before it starts, this many bytes, and whether aMule puts
    // a copy of our export in its place as it loads it.
    std::size_t backupBefore;
    bool backupReplaced;
};

RecordSpec Spec(std::uint32_t n, std::uint64_t up, std::uint64_t down, std::uint32_t seen,
                u8 suiSize, std::uint16_t reserved = 0) {
    RecordSpec s;
    s.hash = HashFor(n);
    s.uploaded = up;
    s.downloaded = down;
    s.lastSeen = seen;
    s.reserved = reserved;
    s.tip = 1000 + n;
    s.suiSize = suiSize;
    s.suiFill = static_cast<u8>(0x40 + n);
    return s;
}

constexpr std::uint32_t kDay = 86'400;

// Far from every border, so that the seconds between our prediction and aMule's load do not
// matter.
std::vector<RecordSpec> Mixed(std::uint32_t now) {
    return {
        Spec(1, 1'000'000, 0, now - kDay, 76),                    // kept
        Spec(2, 0, 5'000, now - 10 * kDay, 0, 7),                 // kept, downloads only
        Spec(3, std::uint64_t{3} << 32, 9, now - 149 * kDay, 80), // kept, large total
        Spec(4, 50, 50, now - 151 * kDay, 76),                    // expired
        Spec(5, 50, 50, 0, 0),                                    // never seen: expired
        Spec(6, 0, 0, now - kDay, 76),                            // nothing transferred
    };
}

std::vector<RecordSpec> OneOversizedSui(std::uint32_t now) {
    return {Spec(1, 1'000, 0, now - kDay, 76), Spec(2, 1'000, 0, now - kDay, 81),
            Spec(3, 1'000, 0, now - kDay, 0)};
}

std::vector<RecordSpec> AllFresh(std::uint32_t now) {
    return {Spec(1, 1'000, 0, now - kDay, 0), Spec(2, 0, 1'000, now - kDay, 0)};
}

// A smaller .bak is replaced, a larger one kept; an old-layout file is given up before its copy
// is made.
const DaemonCase kDaemonCases[] = {
    {"NewLayoutKeepsThePredictedRecords", MetLayout::New, Mixed, 3, 7, true},
    // The export leaves out the SUI of size 81, which would have lost aMule the whole list.
    {"NewLayoutLeavesOutASuiSizeAbove80", MetLayout::New, OneOversizedSui, 3, 5 + 10 * 119, false},
    {"OldLayoutIsReplacedByAnEmptyList", MetLayout::Old, AllFresh, 0, 7, false},
};

class AMuleDaemonTest : public ::testing::TestWithParam<DaemonCase> {};

// Why amuled cannot run here with no network; empty when it can, with `prefix` then the
// command that gives it none.
std::string WhyNoDaemon(std::vector<std::string>& prefix) {
    if (!InPath("amuled"))
        return "amuled is not installed (Debian package amule-daemon); skipping";
    prefix = NoNetworkPrefix();
    if (prefix.empty())
        return "no private network namespace can be made here (unshare -n, or -r -n with user "
               "namespaces); skipping rather than let amuled reach a network";
    return {};
}

void WriteAMuleConf(const TempDir& config) {
    const std::string conf(kAMuleConf);
    WriteBytes(config / "amule.conf", std::vector<u8>(conf.begin(), conf.end()));
}

// Until amuled has taken its lock, read clients.met and entered its main loop: it logs "IP
// filter is ready" from an event of that loop. A SIGTERM before the loop runs is lost: aMule's
// handler puts the default action back and asks a loop not yet running to end, so the daemon
// would run on and a second signal kill it unsaved.
bool WaitUntilReady(AMuleDaemon& amule, const TempDir& config) {
    return WaitFor(20s, [&] {
        return !amule.Running() || (RunningPeerIn(config.Dir()) == Peer::AMule &&
                                    FileContains(config / "logfile", "IP filter is ready"));
    }) && amule.Running();
}

TEST_P(AMuleDaemonTest, LoadsOurExportAsPredicted) {
    std::vector<std::string> noNetwork;
    if (const std::string why = WhyNoDaemon(noNetwork); !why.empty())
        GTEST_SKIP() << why;
    const DaemonCase& c = GetParam();

    TempDir config;
    WriteAMuleConf(config);
    ASSERT_TRUE(IsAMuleConfigFolder(config.Dir()));

    const auto now = static_cast<std::uint32_t>(std::time(nullptr));
    ScriptedDocument doc;
    for (const RecordSpec& spec : c.records(now)) {
        bool changed;
        doc.store.AddOrMerge(MakeRecord(spec), changed);
    }
    const std::string met = config / "clients.met";
    ASSERT_TRUE(c.layout == MetLayout::New ? doc.files.ExportNewMet(met).Succeeded()
                                           : doc.files.ExportOldMet(met).Succeeded());

    // What we say aMule keeps.
    const PeerDrops drops = CountPeerDrops(doc.store, Peer::AMule, c.layout, now);
    std::set<std::vector<u8>> predicted;
    if (drops.listLoss == ListLoss::None) {
        doc.store.ForEachRecord([&](const CreditRecord& r) {
            if (!RecordDropReason(r, now)) {
                const CreditRecord exported = AsExported(r, c.layout);
                NewMetRecord out;
                ToNewMet(&out, &exported);
                predicted.insert(BytesOf(out));
            }
        });
    }
    ASSERT_EQ(predicted.size(), c.expectedKept);
    EXPECT_EQ(drops.Dropped(), doc.store.GetCount() - c.expectedKept);

    const auto exported = ReadBytes(met);
    const std::string backup = config / "clients.met.bak";
    const std::vector<u8> backupBefore(c.backupBefore, 0xBB);
    WriteBytes(backup, backupBefore);

    EXPECT_EQ(RunningPeerIn(config.Dir()), std::nullopt);
    {
        AMuleDaemon amule(noNetwork, config.Dir());
        ASSERT_TRUE(WaitUntilReady(amule, config)) << "see " << config / "amuled.out";
        EXPECT_EQ(RunningPeerIn(config.Dir()), Peer::AMule);
        // Its own backup, made as it loaded the file.
        EXPECT_EQ(ReadBytes(backup), c.backupReplaced ? exported : backupBefore);
        EXPECT_EQ(PeersLoadingFrom(config.Dir(), c.layout), std::vector<Peer>{Peer::AMule});
        ASSERT_TRUE(amule.Stop(20s)) << "amuled did not stop cleanly";
    }
    EXPECT_EQ(RunningPeerIn(config.Dir()), std::nullopt);

    // What aMule kept: the clients.met it wrote on its way out.
    const auto saved = ReadBytes(met);
    ASSERT_GE(saved.size(), 5u);
    EXPECT_EQ(saved[0], 0x12);
    EXPECT_EQ(saved.size(), 5 + predicted.size() * sizeof(NewMetRecord)); // nothing else in it
    EXPECT_EQ(NewMetRecords(saved), predicted);
}

INSTANTIATE_TEST_SUITE_P(Peers, AMuleDaemonTest, ::testing::ValuesIn(kDaemonCases),
                         CaseName{});

// A clients.met as a user may hand it to aMule, not written by our export: what info predicts
// for it is what aMule keeps.
struct InputCase {
    const char* name;
    bool oldLayout;
    std::vector<RecordSpec> (*records)(std::uint32_t now); // in file order
    std::vector<std::size_t> kept;                         // which of them aMule saves again
};

// User 1 three times: the middle copy is the last one not expired. User 2 twice: the later
// copy replaces the earlier. User 3 once, with nothing transferred.
std::vector<RecordSpec> Duplicates(std::uint32_t now) {
    return {Spec(1, 1'000, 0, now - kDay, 0),      Spec(2, 2'000, 0, now - kDay, 76),
            Spec(1, 3'000, 5, now - 2 * kDay, 76), Spec(1, 4'000, 0, now - 200 * kDay, 0),
            Spec(2, 5'000, 9, now - 3 * kDay, 0),  Spec(3, 0, 0, now - kDay, 0)};
}

const InputCase kInputCases[] = {
    {"OldLayoutLosesEveryRecord", true, AllFresh, {}},
    {"TheLastCopyNotExpiredIsKept", false, Duplicates, {2, 4}},
};

std::vector<u8> FileOf(bool oldLayout, const std::vector<CreditRecord>& records) {
    return oldLayout ? OldMetBytes(records) : NewMetBytes(records);
}

class AMuleInputTest : public ::testing::TestWithParam<InputCase> {};

TEST_P(AMuleInputTest, KeepsWhatInfoPredicts) {
    std::vector<std::string> noNetwork;
    if (const std::string why = WhyNoDaemon(noNetwork); !why.empty())
        GTEST_SKIP() << why;
    const InputCase& c = GetParam();
    TempDir config;
    WriteAMuleConf(config);
    const auto now = static_cast<std::uint32_t>(std::time(nullptr));
    std::vector<CreditRecord> records;
    for (const RecordSpec& spec : c.records(now))
        records.push_back(MakeRecord(spec));
    const std::string met = config / "clients.met";
    WriteBytes(met, FileOf(c.oldLayout, records));

    // The prediction, as info makes it: the import shows each record as read.
    CInputLoads loads(now);
    ScriptedDocument doc;
    doc.files.ObserveRecords(&loads);
    ASSERT_TRUE(doc.files.ImportMetFrom(met, "").Succeeded());
    ASSERT_EQ(loads.inputs.size(), 1u);
    const PeerDrops predicted = loads.inputs[0].load.Result(Peer::AMule);
    EXPECT_EQ(predicted.Dropped(), records.size() - c.kept.size());

    {
        AMuleDaemon amule(noNetwork, config.Dir());
        ASSERT_TRUE(WaitUntilReady(amule, config)) << "see " << config / "amuled.out";
        ASSERT_TRUE(amule.Stop(20s)) << "amuled did not stop cleanly";
    }
    std::set<std::vector<u8>> expected;
    for (std::size_t i : c.kept) {
        NewMetRecord out;
        ToNewMet(&out, &records[i]);
        expected.insert(BytesOf(out));
    }
    const auto saved = ReadBytes(met);
    EXPECT_EQ(saved.size(), 5 + expected.size() * sizeof(NewMetRecord));
    EXPECT_EQ(NewMetRecords(saved), expected);
}

INSTANTIATE_TEST_SUITE_P(Peers, AMuleInputTest, ::testing::ValuesIn(kInputCases), CaseName{});

// The checks look at the file a symbolic link names: exports/clients.met standing for the
// clients.met of a running aMule is aMule's file.
TEST(AMuleDaemonLinkTest, AnExportThroughALinkIsCheckedWhereItIsWritten) {
    std::vector<std::string> noNetwork;
    if (const std::string why = WhyNoDaemon(noNetwork); !why.empty())
        GTEST_SKIP() << why;
    TempDir config, exports;
    WriteAMuleConf(config);
    const auto now = static_cast<std::uint32_t>(std::time(nullptr));
    ScriptedDocument doc;
    for (const RecordSpec& spec : AllFresh(now)) {
        bool changed;
        doc.store.AddOrMerge(MakeRecord(spec), changed);
    }
    ASSERT_TRUE(doc.files.ExportNewMet(config / "clients.met").Succeeded());
    const std::string link = exports / "clients.met";
    std::filesystem::create_symlink(config / "clients.met", link);

    EXPECT_EQ(WrittenFolder(link), config.Dir());
    EXPECT_TRUE(CheckExport(SystemPeers(), link, MetLayout::Old).oldLayoutForAMule);
    EXPECT_EQ(ExportDrops(SystemPeers(), doc.store, link, MetLayout::Old).front().listLoss,
              ListLoss::UnreadLayout);
    AMuleDaemon amule(noNetwork, config.Dir());
    ASSERT_TRUE(WaitUntilReady(amule, config)) << "see " << config / "amuled.out";
    EXPECT_EQ(CheckExport(SystemPeers(), link, MetLayout::New).overwritingPeer, Peer::AMule);
    ASSERT_TRUE(amule.Stop(20s)) << "amuled did not stop cleanly";
}

// A user made for the test, removed again when it ends.
class TestUser {
  public:
    TestUser() : name_("rbpeer" + std::to_string(::getpid())) {
        const char* const add[] = {"useradd", "--system", "--no-create-home", "--shell",
                                   "/usr/sbin/nologin", name_.c_str(), nullptr};
        made_ = RunQuietly(add) == 0;
    }
    ~TestUser() {
        if (made_) {
            const char* const remove[] = {"userdel", name_.c_str(), nullptr};
            RunQuietly(remove);
        }
    }
    TestUser(const TestUser&) = delete;
    TestUser& operator=(const TestUser&) = delete;
    bool Made() const { return made_; }
    const std::string& Name() const { return name_; }

  private:
    std::string name_;
    bool made_ = false;
};

// What another user, who may not open aMule's lock file, learns: `check`'s answer, run in a
// child that becomes `user`.
enum Learnt { Runs, NothingRuns, CannotTell };
int AsUser(const struct passwd& user, const std::function<Learnt()>& check) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(user.pw_gid) != 0 || ::setuid(user.pw_uid) != 0)
            ::_exit(9);
        ::_exit(check());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What an export into the folder's clients.met is told, as the command line and the window ask.
Learnt ExportLearns(const std::string& folder) {
    const ExportCheck check = CheckExport(SystemPeers(), folder + "clients.met", MetLayout::New);
    return check.overwritingPeer == Peer::AMule ? Runs
           : check.uncheckedPeer == Peer::AMule ? CannotTell
                                                : NothingRuns;
}

// What the lock file tells, with `locksTable` as the kernel's list of locks.
Learnt LockLearns(const std::string& folder, const std::string& locksTable) {
    const auto lock = PeerSystem::FileWriteLock(folder + "muleLock", locksTable);
    return lock == PeerSystem::LockState::Held   ? Runs
           : lock == PeerSystem::LockState::None ? NothingRuns
                                                 : CannotTell;
}

TEST(AMuleDaemonUserTest, AnAMuleOfAnotherUserIsSeenOrSaidToBeUnknown) {
    std::vector<std::string> noNetwork;
    if (const std::string why = WhyNoDaemon(noNetwork); !why.empty())
        GTEST_SKIP() << why;
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a second user for aMule needs root; skipping";
    // getpwnam answers in one buffer of its own: each answer is copied before the next.
    const struct passwd* found = ::getpwnam("nobody");
    if (found == nullptr)
        GTEST_SKIP() << "no user \"nobody\" to export as; skipping";
    const struct passwd nobody = *found;
    TestUser owner;
    if (!owner.Made())
        GTEST_SKIP() << "useradd could not make a user for aMule; skipping";
    found = ::getpwnam(owner.Name().c_str());
    ASSERT_NE(found, nullptr);
    const struct passwd account = *found;

    // aMule's folder, writable by everyone as a shared folder is by its group.
    TempDir config;
    WriteAMuleConf(config);
    namespace fs = std::filesystem;
    fs::permissions(config.Path(), fs::perms::all);
    for (const auto& entry : fs::directory_iterator(config.Path()))
        ASSERT_EQ(::chown(entry.path().c_str(), account.pw_uid, account.pw_gid), 0);
    ASSERT_EQ(::chown(config.Path().c_str(), account.pw_uid, account.pw_gid), 0);

    std::vector<std::string> asOwner = noNetwork;
    for (const std::string& word :
         {std::string("setpriv"), "--reuid=" + std::to_string(account.pw_uid),
          "--regid=" + std::to_string(account.pw_gid), std::string("--clear-groups"),
          std::string("env"), "HOME=" + config.Path()})
        asOwner.push_back(word);
    AMuleDaemon amule(asOwner, config.Dir());
    ASSERT_TRUE(WaitUntilReady(amule, config)) << "see " << config / "amuled.out";
    ASSERT_TRUE(fs::exists(config / "muleLock"));
    // The lock file is its owner's alone, so the other user finds the lock in the kernel's
    // list, and where that cannot be read either, says it cannot tell.
    const std::string folder = config.Dir();
    EXPECT_EQ(AsUser(nobody, [&] { return ExportLearns(folder); }), Runs);
    EXPECT_EQ(AsUser(nobody, [&] { return LockLearns(folder, "/proc/locks"); }), Runs);
    EXPECT_EQ(AsUser(nobody, [&] { return LockLearns(folder, config / "no-such-list"); }),
              CannotTell);
    ASSERT_TRUE(amule.Stop(20s)) << "amuled did not stop cleanly";
    // Once aMule has gone, its lock file goes with it: nothing runs.
    EXPECT_EQ(AsUser(nobody, [&] { return ExportLearns(folder); }), NothingRuns);
}

// A backup of aMule's folder, put back after a reinstall: the new folder's own clients.met and
// the backup merged, with the identity aMule made first. The daemon then loads every record and
// keeps that identity rather than making a new one.
TEST(AMuleDaemonRestoreTest, ARestoredFolderIsLoadedWholeWithItsOwnIdentity) {
    std::vector<std::string> noNetwork;
    if (const std::string why = WhyNoDaemon(noNetwork); !why.empty())
        GTEST_SKIP() << why;
    const auto now = static_cast<std::uint32_t>(std::time(nullptr));
    TempDir before, backups, after;
    WriteAMuleConf(before);
    std::vector<CreditRecord> known;
    for (std::uint32_t n = 1; n <= 4; ++n)
        known.push_back(MakeRecord(Spec(n, 1'000 * n, 10 * n, now - n * kDay, 76)));
    WriteBytes(before / "clients.met", NewMetBytes(known));
    {
        // The first run makes the identity pair, and saves the credits on its way out.
        AMuleDaemon amule(noNetwork, before.Dir());
        ASSERT_TRUE(WaitUntilReady(amule, before)) << "see " << before / "amuled.out";
        ASSERT_TRUE(amule.Stop(20s)) << "amuled did not stop cleanly";
    }
    const auto preferences = ReadBytes(before / "preferences.dat");
    const auto cryptKey = ReadBytes(before / "cryptkey.dat");
    ASSERT_FALSE(preferences.empty());
    ASSERT_FALSE(cryptKey.empty());
    const BackupReport backup =
        BackUpFolder({Peer::AMule, before.Dir()}, backups.Path(), BackupOptions{}, now);
    ASSERT_TRUE(backup.Succeeded()) << backup.failure;
    ASSERT_EQ(backup.identity, IdentityCopy::Copied);
    EXPECT_EQ(backup.total, known.size());

    // The reinstalled aMule has met one client again, and one new one.
    WriteAMuleConf(after);
    const std::vector<CreditRecord> since{MakeRecord(Spec(2, 9'000, 90, now - 60, 76)),
                                          MakeRecord(Spec(5, 500, 5, now - 60, 76))};
    WriteBytes(after / "clients.met", NewMetBytes(since));
    const RestoreReport restored = RestoreBackup(backup.written, after.Dir(), true, SystemPeers());
    ASSERT_TRUE(restored.failure.empty()) << restored.failure;
    EXPECT_EQ(restored.total, 5u);
    EXPECT_EQ(restored.identity, RestoreReport::Identity::PutBack);

    std::set<std::vector<u8>> expected;
    for (const CreditRecord& record : {known[0], since[0], known[2], known[3], since[1]}) {
        NewMetRecord out;
        ToNewMet(&out, &record);
        expected.insert(BytesOf(out));
    }
    {
        AMuleDaemon amule(noNetwork, after.Dir());
        ASSERT_TRUE(WaitUntilReady(amule, after)) << "see " << after / "amuled.out";
        ASSERT_TRUE(amule.Stop(20s)) << "amuled did not stop cleanly";
    }
    EXPECT_EQ(NewMetRecords(ReadBytes(after / "clients.met")), expected);
    EXPECT_EQ(ReadBytes(after / "preferences.dat"), preferences);
    EXPECT_EQ(ReadBytes(after / "cryptkey.dat"), cryptKey);
}

} // namespace
