// The real aMule daemon loads what we export: each case exports a store into a configuration
// folder of aMule's own, runs amuled there with no network, checks that the running-peer check
// sees it, stops it as a user would, and compares the clients.met aMule saved on its way out
// with the records we predicted it keeps.

#include "PeerAwareness.h"
#include "PeerProcesses.h"
#include "ScriptedDocument.h"
#include "TempDir.h"
#include "TestRecords.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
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

const DaemonCase kDaemonCases[] = {
    {"NewLayoutKeepsThePredictedRecords", MetLayout::New, Mixed, 3},
    // The export leaves out the SUI of size 81, which would have lost aMule the whole list.
    {"NewLayoutLeavesOutASuiSizeAbove80", MetLayout::New, OneOversizedSui, 3},
    {"OldLayoutIsReplacedByAnEmptyList", MetLayout::Old, AllFresh, 0},
};

class AMuleDaemonTest : public ::testing::TestWithParam<DaemonCase> {};

TEST_P(AMuleDaemonTest, LoadsOurExportAsPredicted) {
    if (!InPath("amuled"))
        GTEST_SKIP() << "amuled is not installed (Debian package amule-daemon); skipping";
    const std::vector<std::string> noNetwork = NoNetworkPrefix();
    if (noNetwork.empty())
        GTEST_SKIP() << "no private network namespace can be made here (unshare -n, or -r -n "
                        "with user namespaces); skipping rather than let amuled reach a network";
    const DaemonCase& c = GetParam();

    TempDir config;
    const std::string conf(kAMuleConf);
    WriteBytes(config / "amule.conf", std::vector<u8>(conf.begin(), conf.end()));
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

    EXPECT_EQ(RunningPeerIn(config.Dir()), std::nullopt);
    {
        AMuleDaemon amule(noNetwork, config.Dir());
        // amuled takes its lock and reads clients.met before its main loop starts; it logs
        // "IP filter is ready" from an event of that loop. A SIGTERM before the loop runs is
        // lost: aMule's handler puts the default action back and asks a loop not yet running to
        // end, so the daemon would run on and a second signal kill it unsaved.
        ASSERT_TRUE(WaitFor(20s, [&] {
            return !amule.Running() || (RunningPeerIn(config.Dir()) == Peer::AMule &&
                                        FileContains(config / "logfile", "IP filter is ready"));
        }));
        ASSERT_TRUE(amule.Running()) << "amuled ended early; see " << config / "amuled.out";
        EXPECT_EQ(RunningPeerIn(config.Dir()), Peer::AMule);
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
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
