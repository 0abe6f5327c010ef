// The peers' rules for the clients.met they load, and where each comes from.
//
// Sources, as published by the peers (line numbers of the copies named here):
//   [aMule credits] aMule 2.3.x, src/ClientCreditsList.cpp, as in github.com/sc0w/amule at
//                   bdb891e8f18bfa790ef13cff5ef3d4e746563420 (CClientCreditsList).
//   [aMule ident]   aMule src/ClientCredits.cpp, github.com/sc0w/amule at
//                   7c99d84958d73d8295bf38f668fc478a9ba788fd (CClientCredits).
//   [aMule lock]    aMule src/amuleAppCommon.cpp, CamuleAppCommon::InitCommon (github.com/
//                   amule-project/amule), with wxWidgets src/unix/snglinst.cpp (github.com/
//                   wxWidgets/wxWidgets at 161ffd377d3c4cece69dd1b7d88c2be4069b5329).
//   [eMule credits] eMule srchybrid/ClientCredits.cpp, github.com/irwir/eMule at
//                   71911c51f2424a37aa3b526a12a22856ee37d8d2 (CClientCreditsList).
//   [wx mutex]      wxWidgets src/msw/snglinst.cpp, wxSingleInstanceCheckerImpl::Create: on
//                   Windows the checker is a named mutex, and the folder it is given is unused.
//   [eMule mutex]   eMule srchybrid/Emule.cpp, github.com/irwir/eMule at
//                   3de13d694c233f6a50462795c44aca8155374473 (CemuleApp).

#include "PeerAwareness.h"

#include "ByteFile.h"
#include "FilePaths.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace {

// [eMule mutex] EMULE_GUID (srchybrid/Opcodes.h): the release build's name.
constexpr const char* kEMuleGuid = "EMULE-{4EADC6FC-516F-4b7c-9066-97D893649570}";
// [eMule mutex] GetProfileInt(_T("eMule"), _T("Port"), DEFAULT_TCP_PORT_OLD) in
// CemuleApp::ProcessCommandline; DEFAULT_TCP_PORT_OLD is 4662 (srchybrid/Emule.h).
constexpr unsigned kEMuleDefaultPort = 4662;

// [aMule lock] InitCommon creates its wxSingleInstanceChecker as "muleLock" in ConfigDir; the
// checker holds fcntl(F_SETLK) with F_WRLCK over the whole file while aMule runs
// (snglinst.cpp lines 76-90, wxLockFile) and removes the file when it exits.
constexpr const char* kAMuleLockName = "muleLock";
// [wx mutex] The same name, as the mutex of aMule for Windows; one for the whole session.
constexpr const char* kAMuleMutexName = "muleLock";
// aMule keeps amule.conf in its configuration folder (InitCommon: m_configFile).
constexpr const char* kAMuleConfigName = "amule.conf";
// [eMule mutex] InitInstance: m_pszProfileName = config folder + "preferences.ini"; eMule's
// clients.met lies in the same folder ([eMule credits] LoadList, EMULE_CONFIGDIR).
constexpr const char* kEMuleConfigName = "preferences.ini";
// [eMule mutex] eMule's program; by default its configuration folder is "config" beside it
// (CPreferences::GetDefaultDirectory, EMULE_CONFIGDIR, in srchybrid/Preferences.cpp).
constexpr const char* kEMuleProgram = "emule.exe";
constexpr const char* kEMuleConfigFolder = "config";

// Whether two folder names, each empty for the current one, name the same folder.
bool SameFolder(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a.empty() ? "." : a, b.empty() ? "." : b, error);
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The text of an ini file: eMule writes preferences.ini as UTF-16 (with its byte-order mark),
// older versions as single bytes. Only the ASCII part matters here. Empty when the file cannot
// be read, which leaves eMule's default port.
std::string IniText(const std::string& path) {
    constexpr std::size_t kMostRead = 1 << 20; // far more than any preferences.ini
    std::string bytes;
    try {
        CByteFile file;
        if (!file.Open(path, CByteFile::Mode::Read))
            return {};
        char buffer[4096];
        std::size_t got = 0;
        while (bytes.size() < kMostRead && (got = file.Read(buffer, sizeof buffer)) > 0)
            bytes.append(buffer, got);
        file.Close();
    } catch (const FileError&) {
        return {};
    }
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::string text;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += bytes[i + 1] == 0 ? bytes[i] : '?';
        return text;
    }
    return bytes;
}

// The value of `key` in `[section]`, as GetPrivateProfileInt reads it: names in any letter
// case, the leading digits of the value, 0 when it has none, `fallback` when the key is absent.
unsigned IniUnsigned(const std::string& text, const std::string& section, const std::string& key,
                     unsigned fallback) {
    bool inSection = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        if (!line.empty() && line.front() == '[') {
            const auto close = line.find(']');
            inSection = close != std::string::npos &&
                        Lower(Trim(line.substr(1, close - 1))) == Lower(section);
            continue;
        }
        const auto equals = line.find('=');
        if (!inSection || equals == std::string::npos ||
            Lower(Trim(line.substr(0, equals))) != Lower(key))
            continue;
        const std::string value = Trim(line.substr(equals + 1));
        unsigned number = 0;
        for (char c : value) {
            if (c < '0' || c > '9')
                break;
            number = number * 10 + static_cast<unsigned>(c - '0');
        }
        return number;
    }
    return fallback;
}

} // namespace

const char* PeerName(Peer peer) {
    return peer == Peer::EMule ? "eMule" : "aMule";
}

std::uint32_t PeerExpiryLine(std::int64_t now) {
    // [aMule credits] line 148 and [eMule credits] line 236: a record last seen before
    // "today - 150 days" is deleted as it is read. Both compare as unsigned 32-bit numbers
    // (aMule line 120: const uint32 dwExpired = time(NULL) - 12960000; eMule line 230:
    // time(NULL) - DAY2S(150), cast to uint32 at line 236), so a last-seen time of 0 always
    // expires.
    return static_cast<std::uint32_t>(now - kPeerExpirySeconds);
}

bool ExpiredAt(const CreditRecord& record, std::int64_t now) {
    return record.lastSeen < PeerExpiryLine(now);
}

bool HasNoTransfer(const CreditRecord& record) {
    // [aMule credits] line 194 and [eMule credits] line 286: SaveList writes a record only when
    // its uploaded or downloaded total is not zero. The peer loads such a record but drops it
    // when it next saves: every 13 minutes ([aMule credits] line 244, [eMule credits] line 326)
    // and on exit.
    return UploadedTotal(record) == 0 && DownloadedTotal(record) == 0;
}

std::optional<DropReason> RecordDropReason(const CreditRecord& record, std::int64_t now) {
    if (ExpiredAt(record, now))
        return DropReason::Expired;
    if (HasNoTransfer(record))
        return DropReason::NoTransfer;
    return std::nullopt;
}

bool PeersTakeSui(const CreditRecord& record) {
    // [aMule credits] line 135: a size byte above MAXPUBKEYSIZE (80) marks the whole file as
    // corrupt. [eMule credits] CClientCredits::InitalizeIdent (line 338) copies nKeySize bytes
    // into its 80-byte m_abyPublicKey without a check, overwriting what follows it.
    return record.suiSize <= kPeerMaxSuiSize;
}

bool CreditResetAtIdentification(const CreditRecord& exported, std::int64_t now) {
    // [eMule credits] CClientCredits::Verified (lines 350-360) and [aMule ident]
    // CClientCredits::Verified: a client that proves its identity while its record has no
    // key (nKeySize 0) gets its key stored and, when something was downloaded from it, both
    // totals set to 1 byte ("Credits deleted due to new SecureIdent").
    return exported.suiSize == 0 && DownloadedTotal(exported) > 0 &&
           !RecordDropReason(exported, now);
}

PeerVerdict RecordVerdict(const CreditRecord& record, std::int64_t now) {
    if (const auto reason = RecordDropReason(record, now))
        return *reason == DropReason::Expired ? PeerVerdict::Expired : PeerVerdict::NoTransfer;
    if (!PeersTakeSui(record))
        return PeerVerdict::DamagedSui;
    if (CreditResetAtIdentification(AsExported(record, MetLayout::New), now))
        return PeerVerdict::CreditReset;
    return PeerVerdict::Kept;
}

namespace {

// `a` where `mask` is all ones, `b` where it is zero: a choice made on the bits, with no branch,
// so that a loop of them is vectorized (a conditional on a float comparison is not).
float Pick(std::uint32_t mask, float a, float b) {
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(a) & mask) |
                                (std::bit_cast<std::uint32_t>(b) & ~mask));
}
std::uint32_t MaskOf(bool condition) {
    return 0u - static_cast<std::uint32_t>(condition);
}

} // namespace

float EMuleScoreRatio(std::uint64_t uploaded, std::uint64_t downloaded) {
    float score = 0;
    EMuleScoreRatios({&uploaded, 1}, {&downloaded, 1}, {&score, 1});
    return score;
}

void EMuleScoreRatios(std::span<const std::uint64_t> uploaded,
                      std::span<const std::uint64_t> downloaded, std::span<float> scores) {
    // [eMule credits] CClientCredits::GetScoreRatio, in its own single-precision arithmetic so
    // that the factor is the one eMule shows. Below 1 MiB downloaded there is no bonus; else the
    // smallest of twice downloaded over uploaded (10 when nothing was uploaded), the square
    // root of downloaded MiB plus 2, and a line from 1 at 1 MiB to 3.34 at 9.2 MB, kept
    // between 1 and 10.
    // Every rule is worked out for every client and the one that applies picked, with the
    // comparisons on the converted totals: each limit is below 2^24, where a float holds every
    // whole number, so they tell what the comparisons of the totals tell, and the line's
    // difference is as exact as eMule's. The totals are converted (and the root taken, which
    // the compiler keeps one at a time for its error checks) a block at a time, then the rest
    // goes several to an instruction.
    constexpr std::size_t kBlock = 256;
    float up[kBlock], down[kBlock], root[kBlock];
    for (std::size_t first = 0; first < downloaded.size(); first += kBlock) {
        const std::size_t n = std::min(kBlock, downloaded.size() - first);
        for (std::size_t i = 0; i < n; ++i) {
            up[i] = static_cast<float>(uploaded[first + i]);
            down[i] = static_cast<float>(downloaded[first + i]);
            root[i] = std::sqrt(down[i] / 1048576.0f + 2.0f);
        }
        float* const out = scores.data() + first;
        for (std::size_t i = 0; i < n; ++i) {
            const float byRatio = Pick(MaskOf(up[i] != 0.0f), down[i] * 2.0f / up[i], 10.0f);
            const float byLine = Pick(MaskOf(down[i] < 9646899.0f),
                                      (down[i] - 1048576.0f) / 8598323.0f * 2.34f + 1.0f, 10.0f);
            // std::min of each pair, as eMule takes them: the second where it is smaller.
            float result = Pick(MaskOf(byLine < root[i]), byLine, root[i]);
            result = Pick(MaskOf(result < byRatio), result, byRatio);
            result = Pick(MaskOf(result < 1.0f), 1.0f, result);
            result = Pick(MaskOf(10.0f < result), 10.0f, result);
            out[i] = Pick(MaskOf(down[i] < 1048576.0f), 1.0f, result);
        }
    }
}

CreditRecord AsExported(const CreditRecord& record, MetLayout layout) {
    CreditRecord out = record;
    if (layout == MetLayout::Old) {
        out.tip = 0;
        out.reserved = 0;
    }
    if (layout == MetLayout::Old || !PeersTakeSui(record)) {
        out.suiSize = 0;
        out.sui = {};
    }
    return out;
}

bool PeerReadsLayout(Peer peer, MetLayout layout) {
    // [aMule credits] line 77: a version byte other than CREDITFILE_VERSION (0x12) ends the load
    // with "Creditfile is outdated and will be replaced"; the next save writes a list without
    // any of the file's records.
    // [eMule credits] line 183: eMule reads CREDITFILE_VERSION (0x12) and CREDITFILE_VERSION_29
    // (0x11), the 38-byte records of the latter without SUI (line 234).
    return peer == Peer::EMule || layout == MetLayout::New;
}

PeerDrops CountPeerDrops(const CCreditStore& store, Peer peer, MetLayout layout, std::int64_t now) {
    // The store holds each user once and the export leaves out every SUI the peers cannot
    // take, so only the record rule and the layout remain.
    PeerDrops drops;
    drops.peer = peer;
    drops.records = store.GetCount();
    if (!PeerReadsLayout(peer, layout)) {
        drops.listLoss = ListLoss::UnreadLayout;
        return drops;
    }
    store.ForEachRecordUnordered([&](const CreditRecord& record) {
        if (const auto reason = RecordDropReason(record, now))
            ++(*reason == DropReason::Expired ? drops.expired : drops.noTransfer);
    });
    return drops;
}

void CPeerLoad::Read(const CreditRecord& record) {
    ++records_;
    // [aMule credits] line 135: a SUI size byte above MAXPUBKEYSIZE ends the load and deletes
    // every record read so far, before the expiry test of that record. The old layout has no
    // size byte (eMule reads its 38 bytes into a zeroed struct, [eMule credits] line 234).
    if (layout_ == MetLayout::New && !PeersTakeSui(record))
        oversizedSui_ = true;
    // [aMule credits] line 148, [eMule credits] line 236: an expired copy is deleted before it
    // can take the place of an earlier copy of the same user.
    const std::optional<DropReason> reason = RecordDropReason(record, now_);
    if (reason == DropReason::Expired) {
        ++expired_;
        return;
    }
    kept_.push_back({record.userHash, reason == DropReason::NoTransfer});
    sorted_ = false;
}

PeerDrops CPeerLoad::Result(Peer peer) {
    PeerDrops drops;
    drops.peer = peer;
    drops.records = records_;
    if (!PeerReadsLayout(peer, layout_)) {
        drops.listLoss = ListLoss::UnreadLayout;
        return drops;
    }
    if (peer == Peer::AMule && oversizedSui_) {
        drops.listLoss = ListLoss::OversizedSui;
        return drops;
    }
    // [aMule credits] line 155 (m_mapClients[key] = newcredits) and [eMule credits] line 241
    // (m_mapClients.SetAt): a later copy of a user replaces the earlier one, so the last copy
    // in file order that is not expired is the one kept.
    if (!sorted_) {
        std::stable_sort(kept_.begin(), kept_.end(),
                         [](const Kept& a, const Kept& b) { return a.user < b.user; });
        sorted_ = true;
    }
    drops.expired = expired_;
    for (std::size_t i = 0; i < kept_.size(); ++i) {
        if (i + 1 < kept_.size() && kept_[i + 1].user == kept_[i].user)
            ++drops.duplicates;
        else if (kept_[i].noTransfer)
            ++drops.noTransfer;
    }
    return drops;
}

ExportSui CountExportSui(const CCreditStore& store, MetLayout layout, std::int64_t now) {
    ExportSui sui;
    store.ForEachRecordUnordered([&](const CreditRecord& record) {
        if (!PeersTakeSui(record))
            ++sui.cleared;
        if (layout == MetLayout::Old && HasSui(record.sui))
            ++sui.lostToLayout;
        if (CreditResetAtIdentification(AsExported(record, layout), now))
            ++sui.withoutSui;
    });
    if (layout == MetLayout::Old)
        sui.cleared = 0; // the old layout carries no SUI to clear
    return sui;
}

bool IsAMuleConfigFolder(const std::string& folder) {
    return PathExists(folder + kAMuleConfigName);
}

bool IsEMuleConfigFolder(const std::string& folder) {
    return PathExists(folder + kEMuleConfigName);
}

std::vector<Peer> PeersLoadingFrom(const std::string& folder, MetLayout layout) {
    if (IsAMuleConfigFolder(folder))
        return {Peer::AMule};
    if (IsEMuleConfigFolder(folder) || layout == MetLayout::Old)
        return {Peer::EMule};
    return {Peer::EMule, Peer::AMule};
}

std::vector<std::string> EMuleMutexNames(const std::string& folder) {
    // [eMule mutex] ProcessCommandline: strMutextName.Format(_T("%s:%u"), EMULE_GUID, uTcpPort)
    // and CreateMutex with that name, held until InitInstance ends. Older eMule versions named
    // it EMULE_GUID alone (CreateMutex(NULL, FALSE, EMULE_GUID)).
    const unsigned port =
        IniUnsigned(IniText(folder + kEMuleConfigName), "eMule", "Port", kEMuleDefaultPort);
    return {std::string(kEMuleGuid) + ":" + std::to_string(port), kEMuleGuid};
}

std::optional<Peer> RunningPeerIn(const std::string& folder) {
    if (PeerSystem::FileWriteLock(folder + kAMuleLockName) == PeerSystem::LockState::Held)
        return Peer::AMule;
    if (IsAMuleConfigFolder(folder) && PeerSystem::NamedMutexExists(kAMuleMutexName))
        return Peer::AMule;
    if (IsEMuleConfigFolder(folder)) {
        for (const std::string& name : EMuleMutexNames(folder)) {
            if (PeerSystem::NamedMutexExists(name))
                return Peer::EMule;
        }
        // An eMule under Wine holds its mutex in Wine alone; its program folder tells.
        for (const std::string& program : PeerSystem::WineProgramFolders(kEMuleProgram)) {
            if (SameFolder(program + kEMuleConfigFolder, folder))
                return Peer::EMule;
        }
    }
    return std::nullopt;
}

std::optional<Peer> UncheckablePeerIn(const std::string& folder) {
    if (PeerSystem::FileWriteLock(folder + kAMuleLockName) == PeerSystem::LockState::Unknown)
        return Peer::AMule;
    return std::nullopt;
}

std::optional<Peer> CSystemPeerAwareness::RunningPeerIn(const std::string& folder) const {
    return ::RunningPeerIn(folder);
}

std::optional<Peer> CSystemPeerAwareness::UncheckablePeerIn(const std::string& folder) const {
    return ::UncheckablePeerIn(folder);
}

std::int64_t CSystemPeerAwareness::Now() const {
    return static_cast<std::int64_t>(std::time(nullptr));
}

const IPeerAwareness& SystemPeers() {
    static const CSystemPeerAwareness peers;
    return peers;
}

namespace {

// Whether the name part of `path` is `peerName`, as the system compares names.
bool HasPeerFileName(const std::string& path, const char* peerName) {
    std::string name = SplitPath(path).name;
#ifdef _WIN32
    name = Lower(name);
#endif
    return name == peerName;
}

} // namespace

bool IsPeerCreditFile(const std::string& path) {
    // [aMule credits] CLIENTS_MET_FILENAME and [eMule credits] CLIENTS_MET_FILENAME: both load
    // and save "clients.met" in their configuration folder, and no other name.
    return HasPeerFileName(path, "clients.met");
}

bool IsPeerTrustedFile(const std::string& path) {
    return HasPeerFileName(path, "trusted.met");
}

bool IsPeerFile(const std::string& path) {
    return IsPeerCreditFile(path) || IsPeerTrustedFile(path);
}

std::string WrittenFolder(const std::string& path) {
    return SplitPath(WrittenPath(path)).folder;
}

ExportCheck CheckExport(const IPeerAwareness& peers, const std::string& path, MetLayout layout) {
    ExportCheck check;
    const std::string written = WrittenPath(path);
    if (!IsPeerCreditFile(written))
        return check;
    const std::string folder = SplitPath(written).folder;
    check.overwritingPeer = peers.RunningPeerIn(folder);
    if (!check.overwritingPeer)
        check.uncheckedPeer = peers.UncheckablePeerIn(folder);
    check.oldLayoutForAMule = layout == MetLayout::Old && IsAMuleConfigFolder(folder);
    return check;
}

std::vector<PeerDrops> ExportDrops(const IPeerAwareness& peers, const CCreditStore& store,
                                   const std::string& path, MetLayout layout) {
    std::vector<PeerDrops> drops;
    const std::int64_t now = peers.Now();
    for (Peer peer : PeersLoadingFrom(WrittenFolder(path), layout))
        drops.push_back(CountPeerDrops(store, peer, layout, now));
    return drops;
}

namespace PeerMessages {

std::string Running(Peer peer) {
    return std::string(PeerName(peer)) +
           " is running and will overwrite this file when it next saves";
}

std::string RunningQuestion(Peer peer) {
    return Running(peer) + ". Export anyway?";
}

std::string UncheckedQuestion(Peer peer) {
    return "Whether " + std::string(PeerName(peer)) +
           " is running in this folder could not be checked: its lock file cannot be read. If "
           "it runs, it will overwrite this file when it next saves. Export anyway?";
}

std::string OldLayoutForAMuleQuestion() {
    return "This folder belongs to aMule, which reads only the new clients.met layout: it will "
           "discard every record of an old-layout file and replace it with an empty list. "
           "Export anyway?";
}

namespace {

std::string Records(std::uint32_t n) {
    return std::to_string(n) + (n == 1 ? " record" : " records");
}

std::string Every(std::uint32_t n) {
    return n == 1 ? "its one record" : "all " + Records(n);
}

// The part of a report that does not depend on which peer it is about.
std::string Reasons(const PeerDrops& drops) {
    switch (drops.listLoss) {
    case ListLoss::UnreadLayout:
        return Every(drops.records) + ": it reads only the new clients.met layout";
    case ListLoss::OversizedSui:
        return Every(drops.records) +
               ": a record has a SUI size above 80, so it takes the file for corrupt";
    case ListLoss::None:
        break;
    }
    std::string text = std::to_string(drops.Dropped()) + " of " + Records(drops.records) + ":";
    // Line by line, each appended in its pieces: GCC 12 at -O3 takes "\n" + std::string for an
    // overlapping copy (-Wrestrict).
    auto line = [&text](std::uint32_t count, const char* what) {
        text += '\n';
        text += std::to_string(count);
        text += what;
    };
    if (drops.expired > 0)
        line(drops.expired, " last seen more than 150 days ago");
    if (drops.noTransfer > 0)
        line(drops.noTransfer, " with nothing uploaded or downloaded");
    if (drops.duplicates > 0)
        line(drops.duplicates, " replaced by a later copy of the same user");
    return text;
}

} // namespace

std::string DropReport(const std::vector<PeerDrops>& drops) {
    // Peers with the same answer share one paragraph, in the order given.
    std::vector<std::pair<std::string, std::string>> paragraphs; // peers, reasons
    for (const PeerDrops& d : drops) {
        if (d.Dropped() == 0)
            continue;
        const std::string reasons = Reasons(d);
        auto same = paragraphs.begin();
        while (same != paragraphs.end() && same->second != reasons)
            ++same;
        if (same == paragraphs.end())
            paragraphs.emplace_back(PeerName(d.peer), reasons);
        else
            same->first += std::string(" and ") + PeerName(d.peer);
    }
    std::string text;
    for (const auto& [peers, reasons] : paragraphs) {
        if (!text.empty())
            text += "\n\n";
        const bool several = peers.find(" and ") != std::string::npos;
        text += "When ";
        text += peers;
        text += several ? " load this file, they will drop " : " loads this file, it will drop ";
        text += reasons;
    }
    return text;
}

std::vector<std::string> SuiParagraphs(const ExportSui& sui) {
    std::vector<std::string> paragraphs;
    if (sui.cleared > 0)
        paragraphs.push_back(Records(sui.cleared) + (sui.cleared == 1 ? " has" : " have") +
                             " a SUI size above 80, which eMule and aMule cannot take: written "
                             "without " + (sui.cleared == 1 ? "its SUI" : "their SUI"));
    if (sui.lostToLayout > 0)
        paragraphs.push_back("The old layout carries no secure identification: " +
                             Records(sui.lostToLayout) + " of the collection " +
                             (sui.lostToLayout == 1 ? "loses its" : "lose their") +
                             " SUI in this file");
    if (sui.withoutSui > 0)
        paragraphs.push_back(NoSuiSentence(sui.withoutSui));
    return paragraphs;
}

std::string ExportNote(const std::vector<PeerDrops>& drops, const ExportSui& sui) {
    std::string text = DropReport(drops);
    for (const std::string& paragraph : SuiParagraphs(sui))
        text += (text.empty() ? "" : "\n\n") + paragraph;
    return text;
}

std::string NoSuiSentence(std::uint32_t clients) {
    if (clients == 1)
        return "1 client has no secure identification: eMule and aMule reset its credit when it "
               "next identifies";
    return std::to_string(clients) +
           " clients have no secure identification: eMule and aMule reset their credit when "
           "each next identifies";
}

} // namespace PeerMessages
