// The peers' rules for the clients.met they load, and where each comes from.
//
// Sources, as published by the peers (line numbers of the copies named here):
//   [aMule credits] aMule 2.3.x, src/ClientCreditsList.cpp, as in github.com/sc0w/amule at
//                   bdb891e8f18bfa790ef13cff5ef3d4e746563420 (CClientCreditsList).
//   [aMule lock]    aMule src/amuleAppCommon.cpp, CamuleAppCommon::InitCommon (github.com/
//                   amule-project/amule), with wxWidgets src/unix/snglinst.cpp (github.com/
//                   wxWidgets/wxWidgets at 161ffd377d3c4cece69dd1b7d88c2be4069b5329).
//   [eMule credits] eMule srchybrid/ClientCredits.cpp, github.com/irwir/eMule at
//                   71911c51f2424a37aa3b526a12a22856ee37d8d2 (CClientCreditsList).
//   [eMule mutex]   eMule srchybrid/Emule.cpp, github.com/irwir/eMule at
//                   3de13d694c233f6a50462795c44aca8155374473 (CemuleApp).

#include "PeerAwareness.h"

#include "ByteFile.h"

#include <cctype>
#include <ctime>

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
// aMule keeps amule.conf in its configuration folder (InitCommon: m_configFile).
constexpr const char* kAMuleConfigName = "amule.conf";
// [eMule mutex] InitInstance: m_pszProfileName = config folder + "preferences.ini"; eMule's
// clients.met lies in the same folder ([eMule credits] LoadList, EMULE_CONFIGDIR).
constexpr const char* kEMuleConfigName = "preferences.ini";

bool IsSeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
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

std::optional<DropReason> RecordDropReason(const CreditRecord& record, std::int64_t now) {
    // [aMule credits] line 148 and [eMule credits] line 236: a record last seen before
    // "today - 150 days" is deleted as it is read. Both compare as unsigned 32-bit numbers
    // (aMule line 120: const uint32 dwExpired = time(NULL) - 12960000; eMule line 230:
    // time(NULL) - DAY2S(150), cast to uint32 at line 236), so a last-seen time of 0 always
    // expires.
    const auto expiredBefore = static_cast<std::uint32_t>(now - kPeerExpirySeconds);
    if (record.lastSeen < expiredBefore)
        return DropReason::Expired;
    // [aMule credits] line 194 and [eMule credits] line 286: SaveList writes a record only when
    // its uploaded or downloaded total is not zero. The peer loads such a record but drops it
    // when it next saves: every 13 minutes ([aMule credits] line 244, [eMule credits] line 326)
    // and on exit.
    if (UploadedTotal(record) == 0 && DownloadedTotal(record) == 0)
        return DropReason::NoTransfer;
    return std::nullopt;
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
    PeerDrops drops;
    drops.peer = peer;
    drops.records = store.GetCount();
    if (!PeerReadsLayout(peer, layout)) {
        drops.listLoss = ListLoss::UnreadLayout;
        return drops;
    }
    // [aMule credits] line 135: a SUI size byte above MAXPUBKEYSIZE (80) marks the file as
    // corrupt; aMule deletes every record read so far and stops, before the expiry test of
    // that record. The old layout carries no size byte.
    const bool checksSui = peer == Peer::AMule && layout == MetLayout::New;
    store.ForEachRecordUnordered([&](const CreditRecord& record) {
        if (checksSui && record.suiSize > kPeerMaxSuiSize)
            drops.listLoss = ListLoss::OversizedSui;
        if (const auto reason = RecordDropReason(record, now))
            ++(*reason == DropReason::Expired ? drops.expired : drops.noTransfer);
    });
    if (drops.listLoss != ListLoss::None)
        drops.expired = drops.noTransfer = 0;
    return drops;
}

std::string FolderOf(const std::string& path) {
    for (std::size_t i = path.size(); i-- > 0;) {
        if (IsSeparator(path[i]))
            return path.substr(0, i + 1);
    }
    return {};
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
    if (PeerSystem::FileHasWriteLock(folder + kAMuleLockName))
        return Peer::AMule;
    if (IsEMuleConfigFolder(folder)) {
        for (const std::string& name : EMuleMutexNames(folder)) {
            if (PeerSystem::NamedMutexExists(name))
                return Peer::EMule;
        }
    }
    return std::nullopt;
}

std::optional<Peer> CSystemPeerAwareness::RunningPeerIn(const std::string& folder) const {
    return ::RunningPeerIn(folder);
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
    std::string name = path.substr(FolderOf(path).size());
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

ExportCheck CheckExport(const IPeerAwareness& peers, const std::string& path, MetLayout layout) {
    ExportCheck check;
    if (!IsPeerCreditFile(path))
        return check;
    const std::string folder = FolderOf(path);
    check.overwritingPeer = peers.RunningPeerIn(folder);
    check.oldLayoutForAMule = layout == MetLayout::Old && IsAMuleConfigFolder(folder);
    return check;
}

std::vector<PeerDrops> ExportDrops(const IPeerAwareness& peers, const CCreditStore& store,
                                   const std::string& path, MetLayout layout) {
    std::vector<PeerDrops> drops;
    const std::int64_t now = peers.Now();
    for (Peer peer : PeersLoadingFrom(FolderOf(path), layout))
        drops.push_back(CountPeerDrops(store, peer, layout, now));
    return drops;
}

namespace PeerMessages {

std::string RunningQuestion(Peer peer) {
    return std::string(PeerName(peer)) +
           " is running and will overwrite this file when it next saves. Export anyway?";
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
    if (drops.expired > 0)
        text += "\n" + std::to_string(drops.expired) + " last seen more than 150 days ago";
    if (drops.noTransfer > 0)
        text += "\n" + std::to_string(drops.noTransfer) + " with nothing uploaded or downloaded";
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
        text += "When " + peers +
                (several ? " load this file, they will drop " : " loads this file, it will drop ") +
                reasons;
    }
    return text;
}

} // namespace PeerMessages
