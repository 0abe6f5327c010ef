#pragma once
// Backups of the peers' configuration folders, and putting one back.
//
// Each folder has its own series of dated native files in the backup folder, named after the
// folder (BackupLabel) and the time of the run: aMule-home-me-.aMule-20240131-120000.rbk. Each
// run merges the folder's clients.met into the newest of its series and writes the result as a
// new file, so a backup holds every record the peer ever had; the identity pair of the folder
// (preferences.dat with the user hash, cryptkey.dat with its key) is copied beside it, both or
// neither. Only files of a series are ever removed, and only the oldest beyond the number kept.
//
// The peers rewrite clients.met in place while they run, so a file that ends inside its records
// is read again after a moment; one that stays damaged is never merged, and the clients.met.bak
// the peer made of the last whole file is read instead.

#include "CreditStore.h"
#include "FileOutcome.h"
#include "PeerAwareness.h"
#include "PeerFolders.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The two files a peer's own credits with others depend on, kept and put back only together.
inline constexpr const char* kIdentityFiles[] = {"preferences.dat", "cryptkey.dat"};

// The name every backup of this folder starts with: the peer and the folder's path, each
// separator a dash ("aMule-home-me-.aMule"); a very long path is cut and marked with a hash of
// the whole.
std::string BackupLabel(const PeerFolder& place);

struct BackupFile {
    std::string path;
    std::string stamp;   // "20240131-120000", UTC
    // A second backup within the same second is "_2" (after the first in order of name too).
    unsigned number = 1;
};
// The backups of `label` in `folder` (which ends in its separator), oldest first. Nothing else
// there counts: not another folder's, not a file named otherwise.
std::vector<BackupFile> BackupsIn(const std::string& folder, const std::string& label);
// Where the copy of an identity file lies beside a backup: X-20240131-120000.rbk keeps
// X-20240131-120000.preferences.dat and X-20240131-120000.cryptkey.dat.
std::string IdentityCopyPath(const std::string& backup, const std::string& fileName);

struct BackupOptions {
    unsigned keep = 30;    // backups of each folder kept, the newest
    unsigned rereads = 2;  // further reads of a clients.met that ends inside its records
    std::chrono::milliseconds moment{1000}; // the wait before each of them
};

// What became of the identity pair.
enum class IdentityCopy {
    Copied,
    Absent,     // the folder has neither file
    Incomplete, // the folder has one of the two: neither is copied (`identityMissing` lacks)
    Failed,     // reading or writing one failed (`identityCause`): neither is kept
};

struct BackupReport {
    PeerFolder place;
    // The file merged: the folder's clients.met, or its clients.met.bak when that is damaged
    // or missing; empty when neither could be read.
    std::string source;
    // The clients.met when it could not be merged (damaged after every read, unreadable); its
    // result is Done when it was merged or is not there.
    FileOutcome clientsMet;
    bool clientsMetMissing = false;
    std::uint32_t read = 0;    // records in the file merged, empty ones included
    std::uint32_t added = 0;   // records the previous backup lacked
    std::uint32_t lowered = 0; // records whose totals went down since the previous backup
    std::uint32_t total = 0;   // records in the new backup
    std::string previous;      // the backup merged into, empty for the first
    std::string written;       // the new backup, empty when none was written
    // Why no backup was written although there was something to back up.
    std::string failure;
    IdentityCopy identity = IdentityCopy::Absent;
    std::string identityMissing;
    std::string identityCause;
    std::vector<std::string> removed; // backups (with their identity pairs) past the number kept

    bool NothingToBackUp() const { return source.empty() && clientsMetMissing && failure.empty(); }
    // Backed up from a whole clients.met with its identity pair (or a folder with none yet).
    bool Succeeded() const {
        return failure.empty() && clientsMet.result == FileResult::Done &&
               identity != IdentityCopy::Failed;
    }
};

// Backs up one folder into `into` (made when missing) at `now` (seconds since 1970).
BackupReport BackUpFolder(const PeerFolder& place, const std::string& into,
                          const BackupOptions& options, std::int64_t now);

struct RestoreReport {
    std::string target; // the folder's clients.met
    // Why nothing was written (the backup unreadable, the peer running there, a failed write).
    std::string failure;
    std::uint32_t fromBackup = 0; // records of the backup
    // The clients.met that was there: merged (Done, or cut short with the records before its
    // end), or not a clients.met at all; NotFound when there was none.
    FileOutcome current;
    std::uint32_t added = 0; // records of it the backup lacked
    std::uint32_t total = 0; // records written
    bool written = false;    // the clients.met was written (a failure after it: the identity pair)
    std::string keptCopy;    // where the replaced clients.met went
    // What an export of them into the folder means to the peers.
    std::vector<PeerDrops> drops;
    ExportSui sui;

    enum class Identity { NotAsked, PutBack, AlreadyThere };
    Identity identity = Identity::NotAsked;
    std::vector<std::string> keptIdentity; // where the replaced identity files went
};

// Merges the folder's clients.met into the backup and writes the result there in the new
// layout, keeping the file it replaces; with `identity`, puts the backup's identity pair back
// too when the folder's differs. Refused while a peer runs in the folder.
RestoreReport RestoreBackup(const std::string& backup, const std::string& folder, bool identity,
                            const IPeerAwareness& peers);

// The folder as the file calls take it, with its separator at the end.
std::string AsFolder(std::string folder);
