#pragma once
// What eMule and aMule, the programs that load the clients.met we export, will do with it.
//
// Three questions, each answered from the peers' own published rules (the source of every rule
// is named beside it in PeerAwareness.cpp):
// - is a peer running with this folder as its configuration folder? A running peer keeps its
//   credits in memory and writes them over its clients.met every 13 minutes and when it exits,
//   so whatever we export there is lost;
// - how many records of the store would a peer drop if it loaded them now, and why;
// - will a peer read this layout at all?
// No toolkit here: the window and the command-line tool turn the answers into their own
// questions and warnings, with the texts below.

#include "CreditFiles.h"
#include "CreditStore.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

enum class Peer { EMule, AMule };

// "eMule" or "aMule".
const char* PeerName(Peer peer);

// The two clients.met layouts, by their version byte.
enum class MetLayout {
    Old, // 0x11, eMule before 0.29b
    New, // 0x12
};

// Why a peer throws away every record of a file at once.
enum class ListLoss {
    None,
    UnreadLayout, // aMule reads only the new layout and replaces any other file with an empty one
    OversizedSui, // aMule: one record's SUI size byte is above 80, so it trusts none of them
};

// What one peer would keep of the records of a file.
struct PeerDrops {
    Peer peer = Peer::EMule;
    std::uint32_t records = 0; // records in the file
    ListLoss listLoss = ListLoss::None;
    // Record by record, when the list as a whole is kept; a record that fits several counts
    // once, for the first of these reasons.
    std::uint32_t expired = 0;    // last seen more than 150 days before the moment of loading
    std::uint32_t noTransfer = 0; // nothing uploaded or downloaded: loaded, but not saved again
    std::uint32_t duplicates = 0; // the same user again later in the file, whose copy replaces it

    std::uint32_t Dropped() const {
        return listLoss != ListLoss::None ? records : expired + noTransfer + duplicates;
    }
    friend bool operator==(const PeerDrops&, const PeerDrops&) = default;
};

// How long a peer keeps a record it has not seen: 150 days.
inline constexpr std::int64_t kPeerExpirySeconds = 12960000;
// The earliest last-seen time a peer loading at `now` keeps; every record last seen before it
// expires (ExpiredAt).
std::uint32_t PeerExpiryLine(std::int64_t now);
// The largest SUI size byte the peers can take: aMule discards a whole list with a larger one,
// and eMule copies that many bytes into its 80-byte key buffer.
inline constexpr unsigned kPeerMaxSuiSize = 80;

// Why a peer that reads the list drops this record when loaded at `now` (seconds since 1970);
// nothing when it keeps it. The rule is the same for eMule and aMule.
enum class DropReason { Expired, NoTransfer };
std::optional<DropReason> RecordDropReason(const CreditRecord& record, std::int64_t now);
// The two tests behind it, each on its own: last seen more than 150 days before `now`, and
// nothing uploaded or downloaded.
bool ExpiredAt(const CreditRecord& record, std::int64_t now);
bool HasNoTransfer(const CreditRecord& record);

// Whether the peers can take the record's SUI as it is: its size byte is at most 80.
bool PeersTakeSui(const CreditRecord& record);

// Whether a record that the peers keep, handed to them without a SUI, loses its credit when its
// client next proves its identity: something was downloaded from it.
bool CreditResetAtIdentification(const CreditRecord& exported, std::int64_t now);

// What the peers will do with one record of a new-layout export loaded at `now`, the first that
// applies: dropped (as RecordDropReason), its SUI left out for a size byte above 80, its credit
// reset at the next identification for want of a SUI, or kept as it is.
enum class PeerVerdict { Kept, Expired, NoTransfer, DamagedSui, CreditReset };
PeerVerdict RecordVerdict(const CreditRecord& record, std::int64_t now);
inline bool PeersDrop(PeerVerdict verdict) {
    return verdict == PeerVerdict::Expired || verdict == PeerVerdict::NoTransfer;
}

// The factor by which the user's own eMule raises a client's place in its upload queue, from
// what was uploaded to and downloaded from it (between 1 and 10), for a client that is
// identified or when the user's eMule has no secure identification.
float EMuleScoreRatio(std::uint64_t uploaded, std::uint64_t downloaded);
// The same factor for many clients at once, the n-th from the n-th of each total, into
// `scores` (as long as `downloaded`, as is `uploaded`): the arithmetic is laid out so that the
// compiler works it out several clients to an instruction, for a sort of millions by it.
void EMuleScoreRatios(std::span<const std::uint64_t> uploaded,
                      std::span<const std::uint64_t> downloaded, std::span<float> scores);

// The record as an export in `layout` hands it to the peers: the old layout carries no SUI
// (nor TIP), and a SUI the peers cannot take is left out of the new one (size 0, block zero).
CreditRecord AsExported(const CreditRecord& record, MetLayout layout);

// The records of `store` exported in `layout` and loaded by `peer` at `now`.
PeerDrops CountPeerDrops(const CCreditStore& store, Peer peer, MetLayout layout, std::int64_t now);

// What eMule and aMule keep of one clients.met as they load it at `now`: fed the file's
// records in file order, as read (the old layout's without SUI), empty ones included.
class CPeerLoad {
  public:
    CPeerLoad(MetLayout layout, std::int64_t now) : layout_(layout), now_(now) {}
    void Read(const CreditRecord& record);
    PeerDrops Result(Peer peer);

  private:
    struct Kept {
        UserHash user;
        bool noTransfer;
    };
    MetLayout layout_;
    std::int64_t now_;
    std::uint32_t records_ = 0;
    std::uint32_t expired_ = 0;
    bool oversizedSui_ = false;
    std::vector<Kept> kept_; // the copies not expired, in file order
    bool sorted_ = false;
};

// What eMule and aMule keep of each clients.met input as given, fed by the import as it reads.
class CInputLoads : public IMetRecordObserver {
  public:
    struct Input {
        std::string name;
        CPeerLoad load;
    };
    explicit CInputLoads(std::int64_t now) : now_(now) {}
    void BeginMet(const std::string& path, bool oldLayout) override {
        inputs.push_back({path, CPeerLoad(oldLayout ? MetLayout::Old : MetLayout::New, now_)});
    }
    void Record(const CreditRecord& record) override { inputs.back().load.Read(record); }

    std::vector<Input> inputs; // in the order read

  private:
    std::int64_t now_;
};

// What an export in `layout` does to the secure identification (SUI) of the store's records.
struct ExportSui {
    // Records whose SUI size is above 80: written without their SUI.
    std::uint32_t cleared = 0;
    // Records that the peers keep, written without a SUI, with credit (something downloaded
    // from them): the peers reset it to 1 byte when the client next proves its identity.
    std::uint32_t withoutSui = 0;
    // Old layout: records of the store that hold a SUI block, which the layout cannot carry.
    std::uint32_t lostToLayout = 0;
    friend bool operator==(const ExportSui&, const ExportSui&) = default;
};
ExportSui CountExportSui(const CCreditStore& store, MetLayout layout, std::int64_t now);

bool PeerReadsLayout(Peer peer, MetLayout layout);

// A configuration folder of aMule holds amule.conf; one of eMule holds preferences.ini. Each
// `folder` ends in its separator or is empty (the current folder).
bool IsAMuleConfigFolder(const std::string& folder);
bool IsEMuleConfigFolder(const std::string& folder);

// The peers whose load of a clients.met written into `folder` in `layout` matters: the peer the
// folder belongs to; for any other folder both, or eMule alone for the old layout (which aMule
// never reads).
std::vector<Peer> PeersLoadingFrom(const std::string& folder, MetLayout layout);

// The names of the mutex a running eMule holds for this configuration folder: the one with the
// TCP port of its preferences.ini, then the bare one of older versions.
std::vector<std::string> EMuleMutexNames(const std::string& folder);

// The peer running with `folder` as its configuration folder, if any. Looks only; it takes,
// changes and releases nothing.
std::optional<Peer> RunningPeerIn(const std::string& folder);
// The peer whose trace lies in `folder` but cannot be read (aMule's lock file of another user,
// where the system's list of locks cannot be read either), so that whether it runs there
// cannot be told; none when the check could be made.
std::optional<Peer> UncheckablePeerIn(const std::string& folder);

// The one seam through which the export flows learn about peers, so that their tests can set
// the clock and a running peer.
class IPeerAwareness {
  public:
    virtual ~IPeerAwareness() = default;
    virtual std::optional<Peer> RunningPeerIn(const std::string& folder) const = 0;
    virtual std::optional<Peer> UncheckablePeerIn(const std::string& folder) const = 0;
    virtual std::int64_t Now() const = 0; // seconds since 1970
};

// The real system and clock.
class CSystemPeerAwareness : public IPeerAwareness {
  public:
    std::optional<Peer> RunningPeerIn(const std::string& folder) const override;
    std::optional<Peer> UncheckablePeerIn(const std::string& folder) const override;
    std::int64_t Now() const override;
};
// The one instance of it, for the programs' documents.
const IPeerAwareness& SystemPeers();

// Whether the file at `path` is the one the peers load and save in their configuration folder:
// clients.met (in any letter case on Windows, whose names ignore it).
bool IsPeerCreditFile(const std::string& path);
// The same for the trusted.met that eMule wrote beside an old-layout clients.met.
bool IsPeerTrustedFile(const std::string& path);
// Either of the two.
bool IsPeerFile(const std::string& path);

// The folder of the file that a write to `path` really replaces: the peers' checks look there,
// since a symbolic link named like any export may stand for a peer's own clients.met.
std::string WrittenFolder(const std::string& path);

// What to ask before writing a clients.met export to `path`.
struct ExportCheck {
    // A peer running in the folder, which will overwrite the file when it next saves.
    std::optional<Peer> overwritingPeer;
    // A peer that may run in the folder, though it could not be told.
    std::optional<Peer> uncheckedPeer;
    // An old-layout clients.met for aMule's configuration folder, which aMule will not read.
    bool oldLayoutForAMule = false;
};
ExportCheck CheckExport(const IPeerAwareness& peers, const std::string& path, MetLayout layout);

// What the peers that may load an export at `path` would drop of `store` now, one entry per
// peer (PeersLoadingFrom).
std::vector<PeerDrops> ExportDrops(const IPeerAwareness& peers, const CCreditStore& store,
                                   const std::string& path, MetLayout layout);

namespace PeerMessages {
inline const std::string kCaption = "Export";

// "eMule is running and will overwrite this file when it next saves": the window asks with it,
// the command-line tool refuses with it.
std::string Running(Peer peer);
// Running(peer) + ". Export anyway?"
std::string RunningQuestion(Peer peer);
// Before an export into a folder whose running peer could not be checked.
std::string UncheckedQuestion(Peer peer);
// Before an old-layout export into a configuration folder of aMule.
std::string OldLayoutForAMuleQuestion();
// How many records each peer would drop and why, one paragraph per distinct answer; empty when
// no peer drops anything.
std::string DropReport(const std::vector<PeerDrops>& drops);
// "N clients have no secure identification: eMule and aMule reset their credit when each next
// identifies" (said of one client in the singular).
std::string NoSuiSentence(std::uint32_t clients);
// What the export did to the records' SUI, one paragraph per change; none when nothing.
std::vector<std::string> SuiParagraphs(const ExportSui& sui);
// The note after an export: the drops, then the SUI; empty when there is nothing to say.
std::string ExportNote(const std::vector<PeerDrops>& drops, const ExportSui& sui);
} // namespace PeerMessages

// The platform's part: whether another process holds a POSIX write lock on the file, and
// whether a named mutex exists (false where there are none).
namespace PeerSystem {
enum class LockState {
    None,    // no such lock, no such file, or a system without such locks
    Held,    // another process holds a write lock on it
    Unknown, // the file exists but cannot be opened, and `locksTable` cannot be read either
};
// A file we may not open is looked up by its device and inode in `locksTable`, the kernel's
// list of every lock, which everyone may read.
LockState FileWriteLock(const std::string& path, const std::string& locksTable = "/proc/locks");
bool NamedMutexExists(const std::string& name);
// The folders (each with its separator at the end) of the Windows programs named `program`
// (in any letter case) that Wine runs now, as this system's paths; none where there is no
// Wine, and on Windows, where a program's own mutex tells.
std::vector<std::string> WineProgramFolders(const std::string& program);
} // namespace PeerSystem
