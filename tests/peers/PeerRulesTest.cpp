// The peers' rules as numbers: which records eMule and aMule drop when they load an export,
// which layouts they read, and which folder belongs to which peer.

#include "FilePaths.h"
#include "CaseName.h"
#include "PeerAwareness.h"
#include "ScriptedDocument.h"
#include "ScriptedPeers.h"
#include "TempDir.h"
#include "TestRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// A fixed moment of loading, so that every case gives the same answer on every run.
constexpr std::int64_t kNow = 1'800'000'000;
// One day before kNow, 1,799,913,600, so a record seen then is well inside the 150 days.
constexpr std::uint32_t kFresh = static_cast<std::uint32_t>(kNow - 86'400);
// The earliest last-seen time that is still kept. The peers' comparison is strict: a record seen
// at this second stays, and one seen a second earlier, kLastKept - 1, expires.
constexpr std::uint32_t kLastKept = static_cast<std::uint32_t>(kNow - kPeerExpirySeconds);

// n does double duty: it picks the user's hash, so two specs with the same n are two copies of one
// user, and its low byte fills the SUI block. With n = 0 that block is all zeros, which the
// verdict cases use for a record without a SUI. For other n the block is filled even when suiSize
// is 0.
RecordSpec Spec(std::uint32_t n, std::uint64_t up, std::uint64_t down, std::uint32_t seen,
                u8 suiSize = 0) {
    RecordSpec s;
    s.hash = HashFor(n);
    s.uploaded = up;
    s.downloaded = down;
    s.lastSeen = seen;
    s.suiSize = suiSize;
    s.suiFill = static_cast<u8>(n);
    return s;
}

// An empty expected means that the peers keep the record.
struct RecordCase {
    const char* name;
    RecordSpec spec;
    std::optional<DropReason> expected;
};

// Expiry is looked at before the totals, so the last case, which fits both reasons, is reported as
// Expired. In the third case the low 32 bits of the total are zero, so a check that read just the
// low word would wrongly find nothing transferred.
const RecordCase kRecordCases[] = {
    {"seen yesterday with uploads", Spec(1, 100, 0, kFresh), std::nullopt},
    {"seen yesterday with downloads", Spec(2, 0, 7, kFresh), std::nullopt},
    {"only the high word of a total", Spec(3, std::uint64_t{1} << 32, 0, kFresh), std::nullopt},
    {"seen exactly 150 days ago", Spec(4, 5, 5, kLastKept), std::nullopt},
    {"seen 150 days and a second ago", Spec(5, 5, 5, kLastKept - 1), DropReason::Expired},
    {"never seen", Spec(6, 5, 5, 0), DropReason::Expired},
    {"seen in the future", Spec(7, 5, 5, 0xFFFFFFFF), std::nullopt},
    {"nothing transferred", Spec(8, 0, 0, kFresh), DropReason::NoTransfer},
    {"nothing transferred and expired", Spec(9, 0, 0, 1), DropReason::Expired},
};

TEST(PeerRecordRule, EachRecordIsKeptOrDroppedForItsReason) {
    for (const RecordCase& c : kRecordCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecordDropReason(MakeRecord(c.spec), kNow), c.expected);
    }
}

// With now = 1000 the cut-off is 1000 - 12,960,000, which as an unsigned 32-bit number is
// 4,282,008,296. That is far above kFresh, so even a record of yesterday counts as expired.
TEST(PeerRecordRule, TheCutOffIsTakenAsAnUnsigned32BitTime) {
    // Before 150 days after 1970 the peers' "now - 150 days" wraps round, so every record
    // expires; a clock past 2106 wraps the other way.
    EXPECT_EQ(RecordDropReason(MakeRecord(Spec(1, 5, 5, kFresh)), 1000), DropReason::Expired);
    // Taking off the 150 days leaves 2^32 + 10, and its low 32 bits are 10. A record last seen at
    // 10 therefore sits on the cut-off and stays, while one seen at 9 expires.
    const std::int64_t after2106 = (std::int64_t{1} << 32) + kPeerExpirySeconds + 10;
    EXPECT_EQ(RecordDropReason(MakeRecord(Spec(1, 5, 5, 10)), after2106), std::nullopt);
    EXPECT_EQ(RecordDropReason(MakeRecord(Spec(1, 5, 5, 9)), after2106), DropReason::Expired);
}

// Builds an expected result to compare as a whole. When loss is not None the peer loses the list
// entirely, and the expired and noTransfer counts are then expected to be 0. Duplicates default to
// 0 because just the load cases, which follow a file record by record, contain repeated users.
PeerDrops Drops(Peer peer, std::uint32_t records, ListLoss loss, std::uint32_t expired,
                std::uint32_t noTransfer, std::uint32_t duplicates = 0) {
    PeerDrops d;
    d.peer = peer;
    d.records = records;
    d.listLoss = loss;
    d.expired = expired;
    d.noTransfer = noTransfer;
    d.duplicates = duplicates;
    return d;
}

const std::vector<RecordSpec> kNone = {};
// Users 1 and 5 survive, user 2 transferred nothing, and users 3 and 4 are expired, user 4 by a
// single second. That gives the 2 expired and 1 without transfer of the cases below. User 5 has a
// SUI size of 80, the largest that the peers take.
const std::vector<RecordSpec> kMixed = {
    Spec(1, 100, 0, kFresh),      Spec(2, 0, 0, kFresh),     Spec(3, 9, 9, 0),
    Spec(4, 9, 9, kLastKept - 1), Spec(5, 1, 1, kFresh, 80),
};
// The oversized SUI sits on the expired record. In a file read as it stands, size 81 would cost
// aMule the whole list, so these records show whether the count is made for the exported form or
// for the raw records.
const std::vector<RecordSpec> kSui81 = {
    Spec(1, 100, 0, kFresh, 76),
    Spec(2, 0, 0, kFresh),
    Spec(3, 9, 9, 0, 81),
};

// The cases refer to the shared lists above instead of copying them, so a list has to live as long
// as the table. A case with a loss other than None has zero in both counts.
struct StoreCase {
    const char* name;
    const std::vector<RecordSpec>& records;
    Peer peer;
    MetLayout layout;
    ListLoss loss;
    std::uint32_t expired, noTransfer;
};

constexpr auto kE = Peer::EMule;
constexpr auto kA = Peer::AMule;
constexpr auto kNew = MetLayout::New;
constexpr auto kOld = MetLayout::Old;

const StoreCase kStoreCases[] = {
    {"empty store, eMule", kNone, kE, kNew, ListLoss::None, 0, 0},
    {"empty store, aMule, old layout", kNone, kA, kOld, ListLoss::UnreadLayout, 0, 0},
    {"mixed, eMule new", kMixed, kE, kNew, ListLoss::None, 2, 1},
    {"mixed, eMule old", kMixed, kE, kOld, ListLoss::None, 2, 1},
    {"mixed, aMule new", kMixed, kA, kNew, ListLoss::None, 2, 1},
    {"mixed, aMule old", kMixed, kA, kOld, ListLoss::UnreadLayout, 0, 0},
    // The export leaves out the SUI that the peers cannot take, so aMule keeps the list.
    {"SUI size 81, aMule new", kSui81, kA, kNew, ListLoss::None, 1, 1},
    {"SUI size 81, eMule new", kSui81, kE, kNew, ListLoss::None, 1, 1},
    // The old layout has no SUI, so the size byte plays no part in it.
    {"SUI size 81, eMule old", kSui81, kE, kOld, ListLoss::None, 1, 1},
};

// The lists hold distinct users, so AddOrMerge merges nothing and the store has as many records as
// the list. A list with a repeated user would make n too large here.
TEST(PeerStoreRule, CountsWhatEachPeerDropsFromAStore) {
    for (const StoreCase& c : kStoreCases) {
        SCOPED_TRACE(c.name);
        ScriptedDocument doc;
        for (const RecordSpec& spec : c.records) {
            bool changed;
            doc.store.AddOrMerge(MakeRecord(spec), changed);
        }
        const auto n = static_cast<std::uint32_t>(c.records.size());
        const PeerDrops drops = CountPeerDrops(doc.store, c.peer, c.layout, kNow);
        EXPECT_EQ(drops, Drops(c.peer, n, c.loss, c.expired, c.noTransfer));
        // Dropped() is the sum of the reasons as long as the list is read, and the whole count
        // once it is lost. For kMixed that is 2 + 1 = 3 with eMule, but all 5 with aMule and the
        // old layout.
        EXPECT_EQ(drops.Dropped(), c.loss == ListLoss::None ? c.expired + c.noTransfer : n);
    }
}

// Unlike a StoreCase, this is the content of a file: users may occur twice, the order matters, and
// a SUI size above 80 has not been taken out. One reading gives both peers' results.
struct LoadCase {
    const char* name;
    MetLayout layout;
    std::vector<RecordSpec> records; // in file order
    PeerDrops eMule, aMule;
};

// Expiry is judged as a record is read, so an expired copy never replaces an earlier one. Missing
// transfers are judged on the copy that remains at the end. In the last case the empty first copy
// is replaced by the second and counts as a duplicate, not as one without transfer, and the third
// is expired: 1 expired, 0 without transfer, 1 duplicate.
const LoadCase kLoadCases[] = {
    {"old layout: aMule reads none of it", kOld, {Spec(1, 5, 5, kFresh), Spec(2, 5, 5, 0)},
     Drops(kE, 2, ListLoss::None, 1, 0), Drops(kA, 2, ListLoss::UnreadLayout, 0, 0)},
    {"a SUI size above 80 loses aMule the list", kNew,
     {Spec(1, 5, 5, kFresh, 76), Spec(2, 5, 5, kFresh, 81), Spec(3, 5, 5, kFresh)},
     Drops(kE, 3, ListLoss::None, 0, 0), Drops(kA, 3, ListLoss::OversizedSui, 0, 0)},
    {"a SUI size above 80 in an old layout is no size", kOld, {Spec(1, 5, 5, kFresh, 81)},
     Drops(kE, 1, ListLoss::None, 0, 0), Drops(kA, 1, ListLoss::UnreadLayout, 0, 0)},
    {"the last copy of a user replaces the earlier", kNew,
     {Spec(1, 5, 5, kFresh), Spec(2, 5, 5, kFresh), Spec(1, 0, 0, kFresh)},
     Drops(kE, 3, ListLoss::None, 0, 1, 1), Drops(kA, 3, ListLoss::None, 0, 1, 1)},
    {"an expired copy replaces nothing", kNew, {Spec(1, 5, 5, kFresh), Spec(1, 9, 9, 0)},
     Drops(kE, 2, ListLoss::None, 1, 0), Drops(kA, 2, ListLoss::None, 1, 0)},
    {"three copies, the middle one kept", kOld,
     {Spec(1, 0, 0, kFresh), Spec(1, 5, 5, kFresh), Spec(1, 9, 9, 1)},
     Drops(kE, 3, ListLoss::None, 1, 0, 1), Drops(kA, 3, ListLoss::UnreadLayout, 0, 0)},
};

TEST(PeerLoadRule, EachInputIsPredictedAsThePeerReadsItInFileOrder) {
    for (const LoadCase& c : kLoadCases) {
        SCOPED_TRACE(c.name);
        // A fresh object for each case, since it gathers its counts and the users seen over the
        // successive calls of Read. Result is asked after the last record, because a later copy
        // can still change what an earlier one counts as.
        CPeerLoad load(c.layout, kNow);
        for (const RecordSpec& spec : c.records) {
            CreditRecord record = MakeRecord(spec);
            // Records of the old layout carry no SUI, so the size 81 of a case must be gone before
            // Read sees it. Otherwise the case would test an input that such a file cannot hold.
            if (c.layout == kOld)
                record = AsExported(record, kOld); // as the 38 bytes are read
            load.Read(record);
        }
        EXPECT_EQ(load.Result(kE), c.eMule);
        EXPECT_EQ(load.Result(kA), c.aMule);
    }
}

// The limit is tested from both sides. At 80 the record leaves byte for byte as it came; at 81 the
// size and the block are both cleared, while the totals and the time stay. Clearing the size alone
// would leave SUI bytes in the file.
TEST(PeerExportRule, ASuiThePeersCannotTakeIsLeftOutOfTheExport) {
    const CreditRecord kept = MakeRecord(Spec(1, 5, 5, kFresh, 80));
    EXPECT_TRUE(PeersTakeSui(kept));
    EXPECT_EQ(BytesOf(AsExported(kept, kNew)), BytesOf(kept));
    const CreditRecord oversized = MakeRecord(Spec(2, 5, 5, kFresh, 81));
    EXPECT_FALSE(PeersTakeSui(oversized));
    const CreditRecord out = AsExported(oversized, kNew);
    EXPECT_EQ(out.suiSize, 0);
    EXPECT_FALSE(HasSui(out.sui));
    EXPECT_EQ(UploadedTotal(out), 5u);
    EXPECT_EQ(out.lastSeen, kFresh);
}

// The three numbers are, in order, the SUIs left out for their size, the records that stay but
// lose their credit for want of a SUI, and the SUI blocks that the old layout has no room for.
// Credit here means something downloaded, which is why record 2, with uploads alone, is not in the
// second number.
TEST(PeerExportRule, CountsWhatAnExportDoesToTheSecureIdentification) {
    ScriptedDocument doc;
    bool changed;
    for (const RecordSpec& spec : {Spec(1, 5, 5, kFresh, 76), Spec(2, 5, 0, kFresh),
                                   Spec(3, 0, 5, kFresh), Spec(4, 5, 5, kFresh, 200),
                                   Spec(5, 0, 5, 0)})
        doc.store.AddOrMerge(MakeRecord(spec), changed);
    // New layout: record 4 loses its SUI, and with 3 has credit and no SUI; 2 has no credit to
    // lose and 5 is dropped as expired.
    EXPECT_EQ(CountExportSui(doc.store, kNew, kNow), (ExportSui{1, 2, 0}));
    // Old layout: no SUI at all, and every record loses its block (Spec fills each).
    EXPECT_EQ(CountExportSui(doc.store, kOld, kNow), (ExportSui{0, 3, 5}));
}

// A count of zero gives no paragraph: {2, 0, 1} yields two strings and {} yields none. The caller
// can therefore join the paragraphs without leaving gaps.
TEST(PeerMessages, TheSuiParagraphsSayWhatTheExportChanged) {
    EXPECT_TRUE(PeerMessages::SuiParagraphs({}).empty());
    EXPECT_EQ(PeerMessages::NoSuiSentence(3),
              "3 clients have no secure identification: eMule and aMule reset their credit when "
              "each next identifies");
    EXPECT_EQ(PeerMessages::NoSuiSentence(1),
              "1 client has no secure identification: eMule and aMule reset its credit when it "
              "next identifies");
    EXPECT_EQ(PeerMessages::SuiParagraphs({2, 0, 1}),
              (std::vector<std::string>{"2 records have a SUI size above 80, which eMule and "
                                        "aMule cannot take: written without their SUI",
                                        "The old layout carries no secure identification: 1 "
                                        "record of the collection loses its SUI in this file"}));
    // The note puts the drop report first and the SUI paragraphs after it, with an empty line
    // between them.
    EXPECT_EQ(PeerMessages::ExportNote({Drops(kE, 4, ListLoss::None, 1, 0)}, {0, 3, 0}),
              "When eMule loads this file, it will drop 1 of 4 records:\n"
              "1 last seen more than 150 days ago\n\n" +
                  PeerMessages::NoSuiSentence(3));
}

// The one false answer here is what the other tests see as ListLoss::UnreadLayout.
TEST(PeerLayoutRule, AMuleReadsOnlyTheNewLayoutAndEMuleBoth) {
    EXPECT_TRUE(PeerReadsLayout(Peer::EMule, MetLayout::New));
    EXPECT_TRUE(PeerReadsLayout(Peer::EMule, MetLayout::Old));
    EXPECT_TRUE(PeerReadsLayout(Peer::AMule, MetLayout::New));
    EXPECT_FALSE(PeerReadsLayout(Peer::AMule, MetLayout::Old));
}

// amule.conf marks a folder as aMule's and preferences.ini marks one as eMule's. A marked folder
// names its peer whatever the layout, so that aMule is still listed for an old-layout file and its
// loss can be reported. An unmarked folder lists the peers able to read the layout: both for the
// new one, eMule alone for the old one.
TEST(PeerFolders, TheFolderSaysWhichPeersLoadAnExport) {
    TempDir plain, amule, emule;
    WriteBytes(amule / "amule.conf", {});
    WriteBytes(emule / "preferences.ini", {});
    using Peers = std::vector<Peer>;
    EXPECT_EQ(PeersLoadingFrom(amule.Dir(), MetLayout::New), Peers{Peer::AMule});
    EXPECT_EQ(PeersLoadingFrom(amule.Dir(), MetLayout::Old), Peers{Peer::AMule});
    EXPECT_EQ(PeersLoadingFrom(emule.Dir(), MetLayout::New), Peers{Peer::EMule});
    EXPECT_EQ(PeersLoadingFrom(emule.Dir(), MetLayout::Old), Peers{Peer::EMule});
    EXPECT_EQ(PeersLoadingFrom(plain.Dir(), MetLayout::New), (Peers{Peer::EMule, Peer::AMule}));
    EXPECT_EQ(PeersLoadingFrom(plain.Dir(), MetLayout::Old), Peers{Peer::EMule});
    EXPECT_TRUE(IsAMuleConfigFolder(amule.Dir()));
    EXPECT_FALSE(IsAMuleConfigFolder(emule.Dir()));
    EXPECT_TRUE(IsEMuleConfigFolder(emule.Dir()));
    EXPECT_FALSE(IsEMuleConfigFolder(plain.Dir()));
}

std::vector<u8> Ascii(const std::string& text) {
    return {text.begin(), text.end()};
}

// Little-endian with the byte order mark FF FE in front, so "P" becomes 50 00. The high byte is
// always 0, so the text must be plain ASCII.
std::vector<u8> Utf16(const std::string& text) {
    std::vector<u8> out{0xFF, 0xFE};
    for (char c : text) {
        out.push_back(static_cast<u8>(c));
        out.push_back(0);
    }
    return out;
}

// port is text because it is compared as part of a mutex name.
struct PortCase {
    const char* name;
    std::optional<std::vector<u8>> preferences; // none: no preferences.ini at all
    std::string port;
};

// A missing file or key falls back to 4662, but a key whose value is no number gives 0, so the two
// must not be treated alike. The section decides too: Port=1080 under [Proxy] is passed over
// although it comes first, and UDPPort is not taken for Port. Lines may end in CR LF or in LF
// alone.
const PortCase kPortCases[] = {
    {"no preferences.ini", std::nullopt, "4662"},
    {"no Port key", Ascii("[eMule]\r\nNick=x\r\n"), "4662"},
    {"Port in [eMule]", Ascii("[eMule]\r\nNick=x\r\nPort=4711\r\nUDPPort=4721\r\n"), "4711"},
    {"names in any case, spaces", Ascii("[ emule ]\nport = 5123 \n"), "5123"},
    {"Port of another section first", Ascii("[Proxy]\nPort=1080\n[eMule]\nPort=4999\n"), "4999"},
    {"Port only in another section", Ascii("[WebServer]\nPort=4711\n"), "4662"},
    {"not a number", Ascii("[eMule]\nPort=abc\n"), "0"},
    {"UTF-16 with its mark", Utf16("[eMule]\r\nPort=6881\r\n"), "6881"},
};

// The order is part of the result: the name with the port comes first, then the bare one. For
// Port=4711 the first name ends in ":4711".
TEST(EMuleMutex, NamesCarryThePortOfPreferencesIniThenTheBareGuid) {
    const std::string guid = "EMULE-{4EADC6FC-516F-4b7c-9066-97D893649570}";
    for (const PortCase& c : kPortCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.preferences)
            WriteBytes(dir / "preferences.ini", *c.preferences);
        EXPECT_EQ(EMuleMutexNames(dir.Dir()),
                  (std::vector<std::string>{guid + ":" + c.port, guid}));
    }
}

TEST(PeerMessages, TheRunningQuestionNamesThePeer) {
    EXPECT_EQ(PeerMessages::RunningQuestion(Peer::EMule),
              "eMule is running and will overwrite this file when it next saves. Export anyway?");
    EXPECT_EQ(PeerMessages::RunningQuestion(Peer::AMule),
              "aMule is running and will overwrite this file when it next saves. Export anyway?");
}

// Peers with the same losses share one paragraph, so the second report differs from the first just
// in its peer. The 3 in the first line is the sum of the reasons below it, 2 + 1.
TEST(PeerMessages, TheDropReportSaysHowManyAndWhy) {
    const PeerDrops eMule = Drops(Peer::EMule, 10, ListLoss::None, 2, 1);
    PeerDrops aMule = eMule;
    aMule.peer = Peer::AMule;
    EXPECT_EQ(PeerMessages::DropReport({eMule, aMule}),
              "When eMule and aMule load this file, they will drop 3 of 10 records:\n"
              "2 last seen more than 150 days ago\n"
              "1 with nothing uploaded or downloaded");
    // Different losses give a paragraph for each peer, with an empty line between them. A lost
    // list is described by its cause instead of by counts, and a list of one record has its own
    // wording.
    EXPECT_EQ(PeerMessages::DropReport({Drops(Peer::EMule, 1, ListLoss::None, 1, 0),
                                        Drops(Peer::AMule, 1, ListLoss::OversizedSui, 0, 0)}),
              "When eMule loads this file, it will drop 1 of 1 record:\n"
              "1 last seen more than 150 days ago\n\n"
              "When aMule loads this file, it will drop its one record: a record has a SUI size "
              "above 80, so it takes the file for corrupt");
    EXPECT_EQ(PeerMessages::DropReport({Drops(Peer::AMule, 4, ListLoss::UnreadLayout, 0, 0)}),
              "When aMule loads this file, it will drop all 4 records: it reads only the new "
              "clients.met layout");
}

// The second aMule entry cannot read the layout, but with 0 records there is nothing to lose. The
// report therefore goes by the number dropped and not by listLoss alone.
TEST(PeerMessages, NothingDroppedMeansNoReport) {
    EXPECT_EQ(PeerMessages::DropReport({}), "");
    EXPECT_EQ(PeerMessages::DropReport({Drops(Peer::EMule, 3, ListLoss::None, 0, 0),
                                        Drops(Peer::AMule, 0, ListLoss::UnreadLayout, 0, 0)}),
              "");
}

// The last part of the path decides, and it must match in full. A path that ends in a slash has no
// file name and so never matches. Upper and lower case are the same on Windows but not elsewhere.
TEST(PeerExport, OnlyClientsMetIsThePeersFile) {
    EXPECT_TRUE(IsPeerCreditFile("/home/u/.aMule/clients.met"));
    EXPECT_TRUE(IsPeerCreditFile("clients.met"));
    EXPECT_FALSE(IsPeerCreditFile("/home/u/.aMule/clients29b.met"));
    EXPECT_FALSE(IsPeerCreditFile("/home/u/.aMule/clients.met.bak"));
    EXPECT_FALSE(IsPeerCreditFile("/home/u/clients.met/"));
#ifdef _WIN32
    EXPECT_TRUE(IsPeerCreditFile("C:\\eMule\\config\\Clients.MET"));
#else
    EXPECT_FALSE(IsPeerCreditFile("/home/u/.aMule/Clients.met")); // aMule never writes it
#endif
}

TEST(PeerExport, ARunningPeerMattersOnlyForTheFileItOverwrites) {
    TempDir dir;
    ScriptedPeers peers;
    // The key is the folder as SplitPath gives it for the exported path. A folder spelled
    // differently, for example with or without a final slash, could miss the entry, and the test
    // would then see no running peer.
    peers.running[SplitPath(dir / "clients.met").folder] = Peer::EMule;
    EXPECT_EQ(CheckExport(peers, dir / "clients.met", MetLayout::New).overwritingPeer, Peer::EMule);
    EXPECT_EQ(CheckExport(peers, dir / "clients.met", MetLayout::Old).overwritingPeer, Peer::EMule);
    // The peer still runs in this folder, but it does not save to this file name, so there is
    // nothing to warn about.
    EXPECT_EQ(CheckExport(peers, dir / "clients29b.met", MetLayout::New).overwritingPeer,
              std::nullopt);
    TempDir idle;
    EXPECT_EQ(CheckExport(peers, idle / "clients.met", MetLayout::New).overwritingPeer,
              std::nullopt);
}

// The flag needs three things at once: aMule's folder, the name clients.met and the old layout.
// Each of the three false cases takes away exactly one of them.
TEST(PeerExport, AnOldLayoutClientsMetForAMulesFolderIsFlagged) {
    TempDir amule, plain;
    WriteBytes(amule / "amule.conf", {});
    ScriptedPeers peers;
    EXPECT_TRUE(CheckExport(peers, amule / "clients.met", MetLayout::Old).oldLayoutForAMule);
    EXPECT_FALSE(CheckExport(peers, amule / "clients.met", MetLayout::New).oldLayoutForAMule);
    EXPECT_FALSE(CheckExport(peers, amule / "old.met", MetLayout::Old).oldLayoutForAMule);
    EXPECT_FALSE(CheckExport(peers, plain / "clients.met", MetLayout::Old).oldLayoutForAMule);
}

// Unlike the checks on overwriting, the count does not depend on the file's name: x.met is counted
// as well. The folder chooses the peers, and the time comes from peers.now instead of the real
// clock.
TEST(PeerExport, DropsAreCountedForThePeersOfTheFolderAtTheGivenTime) {
    TempDir amule, plain;
    WriteBytes(amule / "amule.conf", {});
    ScriptedPeers peers;
    ScriptedDocument doc;
    bool changed;
    doc.store.AddOrMerge(MakeRecord(Spec(1, 5, 5, static_cast<std::uint32_t>(peers.now))), changed);
    doc.store.AddOrMerge(MakeRecord(Spec(2, 0, 0, static_cast<std::uint32_t>(peers.now))), changed);
    EXPECT_EQ(ExportDrops(peers, doc.store, amule / "x.met", MetLayout::New),
              std::vector<PeerDrops>{Drops(Peer::AMule, 2, ListLoss::None, 0, 1)});
    EXPECT_EQ(ExportDrops(peers, doc.store, plain / "x.met", MetLayout::New),
              (std::vector<PeerDrops>{Drops(Peer::EMule, 2, ListLoss::None, 0, 1),
                                      Drops(Peer::AMule, 2, ListLoss::None, 0, 1)}));
    // The cut-off is now one second after the time both records were last seen. Record 2 moves
    // from NoTransfer to Expired because expiry is judged first, so the result is 2 and 0, not 1
    // and 1.
    peers.now += kPeerExpirySeconds + 1; // both records are now too old
    EXPECT_EQ(ExportDrops(peers, doc.store, plain / "x.met", MetLayout::Old),
              std::vector<PeerDrops>{Drops(Peer::EMule, 2, ListLoss::None, 2, 0)});
}

} // namespace

namespace {

// The name becomes part of a gtest name, which must be unique and made of letters, digits or
// underscores. The tables used with SCOPED_TRACE are free to use whole phrases.
struct VerdictCase {
    const char* name;
    RecordSpec spec;
    PeerVerdict verdict;
};

// The verdicts rank as expired, no transfer, damaged SUI, credit reset. ExpiredComesFirst also has
// a SUI size of 90 and is still Expired. User 0 stands for a record without a SUI, with both size
// and block zero; it is reset if it has downloads and kept if it has uploads alone, as it then has
// no credit to lose.
const VerdictCase kVerdictCases[] = {
    {"KeptWithItsSui", Spec(1, 5, 7, kFresh, 76), PeerVerdict::Kept},
    {"KeptWithoutSuiWhenNothingWasDownloaded", Spec(0, 5, 0, kFresh), PeerVerdict::Kept},
    {"ExpiredComesFirst", Spec(1, 5, 7, kLastKept - 1, 90), PeerVerdict::Expired},
    {"NoTransfers", Spec(1, 0, 0, kFresh, 76), PeerVerdict::NoTransfer},
    {"SuiSizeAbove80", Spec(1, 5, 7, kFresh, 81), PeerVerdict::DamagedSui},
    {"CreditResetWithoutSui", Spec(0, 5, 7, kFresh), PeerVerdict::CreditReset},
    {"CreditResetUpToTheCutOff", Spec(0, 0, 7, kLastKept), PeerVerdict::CreditReset},
};

class PeerVerdictTest : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(PeerVerdictTest, EachRecordGetsTheFirstVerdictThatApplies) {
    const VerdictCase& c = GetParam();
    const PeerVerdict verdict = RecordVerdict(MakeRecord(c.spec), kNow);
    EXPECT_EQ(verdict, c.verdict);
    // A damaged SUI or a reset credit is a verdict on a record that stays in the list, so neither
    // counts as dropped.
    EXPECT_EQ(PeersDrop(verdict),
              c.verdict == PeerVerdict::Expired || c.verdict == PeerVerdict::NoTransfer);
}

INSTANTIATE_TEST_SUITE_P(Verdicts, PeerVerdictTest, ::testing::ValuesIn(kVerdictCases),
                         CaseName());

struct ScoreCase {
    const char* name;
    std::uint64_t uploaded, downloaded;
    double score; // by eMule's rule, worked out in full precision
};

constexpr std::uint64_t kMiB = 1 << 20;

// The score is the smallest of three rules, held between 1 and 10. With 12 MiB up and 50 MiB down,
// the ratio gives 100 / 12 = 8.33, the root gives sqrt(50 + 2) = 7.21 and the line has ended and
// gives 10, so the root wins. With 5 MiB down and nothing up, the line gives 4194304 / 8598323 *
// 2.34 + 1 = 2.14, below the root's 2.65.
const ScoreCase kScoreCases[] = {
    {"BelowOneMiBDownloadedNoBonus", 0, kMiB - 1, 1.0},
    {"OneMiBIsTheStartOfTheLine", 0, kMiB, 1.0},
    {"TheLineUpTo9Point2MB", 0, 5 * kMiB, 2.1414634411849844},
    {"TheLineBelowTheRatioAndTheRoot", 3 * kMiB, 9 * kMiB, 3.282926882369969},
    {"TheRootPastTheLine", 0, 9646899, 3.3466400776398313},
    {"TheRootBelowTheRatio", 12 * kMiB, 50 * kMiB, 7.211102550927978},
    {"TwiceDownloadedOverUploaded", 100 * kMiB, 100 * kMiB, 2.0},
    {"NeverBelowOne", 400 * kMiB, 100 * kMiB, 1.0},
    {"NeverAboveTen", 0, 100 * kMiB, 10.0},
};

class EMuleScoreTest : public ::testing::TestWithParam<ScoreCase> {};

// The expected values have double precision and the result has single, so they are compared with a
// margin. Neighbouring floats near 10 are about 1e-6 apart, which leaves room for a few roundings.
TEST_P(EMuleScoreTest, TheFactorIsTheSmallestOfTheThreeRulesBetweenOneAndTen) {
    const ScoreCase& c = GetParam();
    EXPECT_NEAR(EMuleScoreRatio(c.uploaded, c.downloaded), c.score, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Scores, EMuleScoreTest, ::testing::ValuesIn(kScoreCases), CaseName());

// eMule's CClientCredits::GetScoreRatio as eMule writes it, one client at a time with its
// branches, in single precision.
float ScoreAsEMuleWritesIt(std::uint64_t uploaded, std::uint64_t downloaded) {
    // This has to come first: below 1 MiB the unsigned subtraction in byLine would wrap round to a
    // huge number.
    if (downloaded < 1048576)
        return 1.0f;
    const float down = static_cast<float>(downloaded);
    // Without uploads there is no ratio to take, and 10, the upper limit, keeps this rule from
    // deciding. The order of multiplying and dividing must stay as it is, since another order can
    // round the last bit differently.
    const float byRatio = uploaded != 0 ? down * 2.0f / static_cast<float>(uploaded) : 10.0f;
    const float byRoot = std::sqrt(down / 1048576.0f + 2.0f);
    const float byLine =
        downloaded < 9646899
            ? static_cast<float>(downloaded - 1048576) / 8598323.0f * 2.34f + 1.0f
            : 10.0f;
    const float result = std::min(byRatio, std::min(byRoot, byLine));
    if (result < 1.0f)
        return 1.0f;
    return std::min(result, 10.0f);
}

TEST(EMuleScoreRatios, EachFactorHasTheBitsOfEMulesOwnArithmetic) {
    // Totals of every magnitude, each limit and its neighbours, and the largest totals.
    std::vector<std::uint64_t> uploaded, downloaded;
    // The fixed seed makes each run use the same totals.
    std::mt19937_64 random(26);
    for (int i = 0; i < 100000; ++i) {
        // The shift of 0 to 63 bits spreads the totals over all magnitudes; unshifted numbers
        // would nearly all be enormous. The left operand of >> is evaluated first, so the sequence
        // does not depend on the compiler.
        uploaded.push_back(random() >> random() % 64);
        downloaded.push_back(random() >> random() % 64);
    }
    for (const std::uint64_t edge :
         {std::uint64_t{0}, std::uint64_t{1}, kMiB, std::uint64_t{9646899},
          std::uint64_t{1} << 24, std::uint64_t{1} << 63, ~std::uint64_t{0}}) {
        // The arithmetic is unsigned and wraps: 0 - 1 gives the largest total and the largest plus
        // 1 gives 0, both of which are valid inputs.
        for (const std::uint64_t total : {edge - 1, edge, edge + 1}) {
            // Uploads of none, half, the same and three times the download put the ratio rule at
            // 10, about 4, 2 and 2/3, so it is tried inside the limits and below them. For the
            // largest totals the tripled value wraps.
            for (const std::uint64_t other : {std::uint64_t{0}, total / 2, total, total * 3}) {
                uploaded.push_back(other);
                downloaded.push_back(total);
            }
        }
    }
    // Not a multiple of any block, so that a last short block is worked out too.
    uploaded.push_back(0);
    // This makes 100,000 + 84 + 1 = 100,085 pairs, an odd number. A further edge value adds 12
    // pairs and keeps it odd.
    downloaded.push_back(3 * kMiB);
    // The output is given its full size beforehand, one score for each pair.
    std::vector<float> scores(downloaded.size());
    EMuleScoreRatios(uploaded, downloaded, scores);
    for (std::size_t i = 0; i < scores.size(); ++i) {
        // Comparing bits allows no rounding difference between the block version and the single
        // one, and stopping at the first mismatch prints just one pair of totals.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(scores[i]),
                  std::bit_cast<std::uint32_t>(EMuleScoreRatio(uploaded[i], downloaded[i])))
            << uploaded[i] << " " << downloaded[i];
        // Where a float is worked out in more than single precision (x87), eMule's own
        // arithmetic is not single precision either; the factors are then only near.
        if constexpr (FLT_EVAL_METHOD == 0)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(scores[i]),
                      std::bit_cast<std::uint32_t>(
                          ScoreAsEMuleWritesIt(uploaded[i], downloaded[i])))
                << uploaded[i] << " " << downloaded[i];
        else
            ASSERT_NEAR(scores[i], ScoreAsEMuleWritesIt(uploaded[i], downloaded[i]), 1e-5);
    }
}

} // namespace
