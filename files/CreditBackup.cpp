/*
 * Keeps a dated series of merged credit files for each peer folder, and merges one of them back
 * into a folder. A backup run finds the newest readable file of the series, reads the folder's
 * clients.met on top of it in a fresh store, saves the result under a new name, copies the
 * identity pair beside it and then prunes the series. A restore loads one backup, merges the
 * folder's present clients.met into it and exports the sum. Both fill a report as they go and
 * return early on a failure, so the order of the steps decides what is already on disk by then.
 */
#include "CreditBackup.h"

#include "ByteFile.h"
#include "CreditCollection.h"
#include "FilePaths.h"
#include "Replacement.h"
#include "UtcTime.h"
#include "WholeFileWriter.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

// Names are built, recognised and stripped with this one constant; changing it makes BackupsIn
// pass over every backup written under the old extension.
constexpr const char* kBackupExtension = ".rbk";
// Past this, a label is cut and marked with a hash of the whole, so that a backup's name stays
// far within the 255 characters a file name may have.
constexpr std::size_t kLongestLabel = 120;

// Empty text gives false, so a stamp followed by a bare "_" is refused in ParseStamp.
bool AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
}

// "20240131-120000" or "20240131-120000_2" into its stamp and number; false for anything else.
bool ParseStamp(const std::string& text, std::string& stamp, unsigned& number) {
    // Eight digits, a dash and six digits: 8 + 1 + 6 = 15.
    constexpr std::size_t kStampLength = 15;
    // The length is tested first, since text[8] and the two substr calls need at least 15
    // characters.
    if (text.size() < kStampLength || text[8] != '-' || !AllDigits(text.substr(0, 8)) ||
        !AllDigits(text.substr(9, 6)))
        return false;
    stamp = text.substr(0, kStampLength);
    // A name without a suffix counts as number 1, so it sorts before "_2" of the same second.
    number = 1;
    if (text.size() == kStampLength)
        return true;
    // The text is longer than 15 here, so starting at 16 is at worst its very end and gives an
    // empty rest instead of throwing.
    const std::string rest = text.substr(kStampLength + 1);
    // Six digits at most keep the number within 999999, so std::stoul cannot throw and the cast
    // loses nothing.
    if (text[kStampLength] != '_' || !AllDigits(rest) || rest.size() > 6)
        return false;
    number = static_cast<unsigned>(std::stoul(rest));
    // NewBackupPath numbers from 2 up, so "_0" and "_1" are no names of a series.
    return number >= 2;
}

// Answers for a run that has no person to ask: every clients.met is imported, with its
// trusted.met; the last warning is kept as the reason a file failed.
class CBackupPrompts : public IUserPrompts {
  public:
    void ShowWarning(PromptOwner, const std::string& text, const std::string&) override {
        lastWarning = text;
    }
    // Any question other than these two is answered no.
    bool AskYesNo(PromptOwner, Question question, const std::string&, const std::string&) override {
        return question == Question::ImportFormat || question == Question::ImportTrusted;
    }
    void BeginBusy() override {}
    void EndBusy() override {}

    std::string lastWarning;
};

// One collection with its user, made afresh for every read of a run.
struct CBackupStore : CPromptedCollection<CBackupPrompts> {

    // The reason an operation failed, in the system's words or the files library's.
    std::string Why(const FileOutcome& outcome) const {
        // The outcome's own cause goes first; without one, the last warning shown during the
        // operation stands in, which is why the store and its prompts must outlive the call that
        // failed.
        if (!outcome.cause.empty())
            return outcome.cause;
        std::string text = prompts.lastWarning;
        // Line breaks become spaces so that the reason fits into the one-line messages built
        // around it.
        std::replace(text.begin(), text.end(), '\n', ' ');
        return text;
    }
};

// Runs one operation of the files library, turning the errors it lets escape into outcomes.
template <typename Operation> FileOutcome Run(const std::string& path, Operation&& operation) {
    // Only these two kinds of exception become outcomes; any other goes on to the caller.
    try {
        return operation();
    } catch (const FileError& e) {
        return FileOutcome::OfError(e);
    } catch (const std::bad_alloc&) {
        return FileOutcome::OutOfMemory(path);
    }
}

// On false, `cause` is set without the path, which callers put before it. `bytes` may then hold
// the part read before an error, so it must not be used.
bool ReadAll(const std::string& path, std::vector<u8>& bytes, std::string& cause) {
    try {
        CByteFile file;
        if (!file.Open(path, CByteFile::Mode::Read)) {
            cause = file.OpenFailureCause();
            return false;
        }
        bytes.clear();
        u8 buffer[4096];
        // A short read is no end of the file; only a read of zero bytes ends the loop.
        for (std::size_t got; (got = file.Read(buffer, sizeof buffer)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + got);
        file.Close();
        return true;
    } catch (const FileError& e) {
        cause = e.Cause();
        return false;
    }
}

bool WriteAll(const std::string& path, const std::vector<u8>& bytes, std::string& cause) {
    // No question is put to anyone here; the prompts serve to catch the warning that explains a
    // failed write when the outcome carries no cause.
    CBackupPrompts prompts;
    const FileOutcome outcome = Run(path, [&] {
        return WriteWholeFile(prompts, path, PromptOwner::None,
                              [&](CByteFile& file) { file.Write(bytes.data(), bytes.size()); });
    });
    if (outcome.result == FileResult::Done)
        return true;
    cause = outcome.cause.empty() ? prompts.lastWarning : outcome.cause;
    return false;
}

// The identity pair of a folder, both files or none.
struct IdentityPair {
    // Index 0 is preferences.dat and index 1 cryptkey.dat, as in kIdentityFiles. Each array of two
    // paths passed along with a pair has to follow the same order.
    std::vector<u8> bytes[2];
};

// Reads the pair from the two paths; the report's state says how that went.
IdentityCopy ReadPair(const std::string (&paths)[2], IdentityPair& pair, std::string& missing,
                      std::string& cause) {
    const bool present[2] = {PathExists(paths[0]), PathExists(paths[1])};
    if (!present[0] && !present[1])
        return IdentityCopy::Absent;
    if (!present[0] || !present[1]) {
        // Names the file that is lacking: when preferences.dat is present, index 1 gives
        // cryptkey.dat, otherwise index 0 gives preferences.dat.
        missing = kIdentityFiles[present[0] ? 1 : 0];
        return IdentityCopy::Incomplete;
    }
    // Both files are read into memory before a caller writes either, so an unreadable second file
    // is found while nothing has been changed.
    for (int i = 0; i < 2; ++i) {
        if (!ReadAll(paths[i], pair.bytes[i], cause)) {
            cause.insert(0, paths[i] + ": ");
            return IdentityCopy::Failed;
        }
    }
    return IdentityCopy::Copied;
}

// Writes both files of the pair, or (when the second fails) neither: the first is put back as
// it was, from `before` when it held something.
bool WritePair(const std::string (&paths)[2], const IdentityPair& pair,
               const std::optional<std::vector<u8>>& before, std::string& cause) {
    if (!WriteAll(paths[0], pair.bytes[0], cause)) {
        cause = paths[0] + ": " + cause;
        return false;
    }
    if (WriteAll(paths[1], pair.bytes[1], cause))
        return true;
    cause = paths[1] + ": " + cause;
    std::string ignored;
    // An empty `before` means the first file did not exist, so undoing is removing it. Errors of
    // the undoing go into `ignored`, so that `cause` still tells why the second write failed.
    if (before)
        WriteAll(paths[0], *before, ignored);
    else
        RemoveFile(paths[0], ignored);
    return false;
}

// The path of a new backup of `label` at `now`: numbered when a backup of that second exists.
std::string NewBackupPath(const std::string& into, const std::string& label, std::int64_t now) {
    const std::string base = into + label + "-" + UtcStampOf(static_cast<std::uint32_t>(now));
    std::string path = base + kBackupExtension;
    // A name is free only when neither the backup nor either identity copy exists, so a leftover
    // copy is not overwritten or taken for this backup's own. Three backups in one second become
    // X.rbk, X_2.rbk and X_3.rbk.
    for (unsigned n = 2; PathExists(path) ||
                         PathExists(IdentityCopyPath(path, kIdentityFiles[0])) ||
                         PathExists(IdentityCopyPath(path, kIdentityFiles[1]));
         ++n)
        path = base + "_" + std::to_string(n) + kBackupExtension;
    return path;
}

// The newest backup of the series that reads whole; empty when the series is empty. False when
// there are backups and none of them reads whole.
bool FindPrevious(const std::vector<BackupFile>& series, std::string& previous,
                  std::string& why) {
    // Goes from the newest back to the oldest, reading each whole into a scratch store that is
    // thrown away; the caller merges the chosen one again into its own store.
    for (auto it = series.rbegin(); it != series.rend(); ++it) {
        CBackupStore scratch;
        const FileOutcome outcome =
            Run(it->path, [&] { return scratch.files.MergeNative(it->path); });
        if (outcome.result == FileResult::Done) {
            previous = it->path;
            return true;
        }
        // Only the first failure is kept, which is that of the newest damaged backup.
        if (why.empty())
            why = it->path + ": " +
                  (outcome.EndedEarly() ? std::string("the file ends inside its records")
                                        : scratch.Why(outcome));
    }
    // True with `previous` left empty tells the caller to start a new series.
    return series.empty();
}

} // namespace

// An empty folder means the current one, "."; without that, a lone separator could turn it into
// the root.
std::string AsFolder(std::string folder) {
    return WithTrailingSeparator(folder.empty() ? std::string(".") : std::move(folder));
}

// The path "/home/me/.aMule/" becomes "-home-me-.aMule-", loses its outer dashes and gets the
// peer's name in front: "aMule-home-me-.aMule". The label is the key of the series, so any change
// to this rule cuts a folder off from its earlier backups.
std::string BackupLabel(const PeerFolder& place) {
    std::string path;
    for (const char c : place.folder) {
        if (c != ':') // a drive's colon, which no file name may hold: "C:\\Users" is "C-Users"
            path += IsPathSeparator(c) ? '-' : c;
    }
    // A path of separators alone leaves nothing, and the label is then just the peer's name.
    const auto first = path.find_first_not_of('-');
    path = first == std::string::npos ? std::string() : path.substr(first);
    while (!path.empty() && path.back() == '-')
        path.pop_back();
    std::string label = std::string(PeerName(place.peer)) + (path.empty() ? "" : "-" + path);
    if (label.size() <= kLongestLabel)
        return label;
    // FNV-1a of the whole folder, so that two long paths that share their start stay apart.
    std::uint32_t hash = 2166136261u;
    // The hash takes the folder as given, before colons and separators are changed. The cast keeps
    // bytes above 127 from being sign-extended, which would give other hashes where char is
    // signed.
    for (const char c : place.folder)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char mark[16];
    std::snprintf(mark, sizeof mark, "-%08x", static_cast<unsigned>(hash));
    // The mark is a dash and eight hex digits, so 111 characters of the label plus 9 make exactly
    // 120.
    return label.substr(0, kLongestLabel - 9) + mark;
}

std::vector<BackupFile> BackupsIn(const std::string& folder, const std::string& label) {
    std::vector<BackupFile> series;
    const std::string start = label + "-";
    for (const std::string& name : FileNamesIn(folder)) {
        const std::size_t extension = std::char_traits<char>::length(kBackupExtension);
        // Requires at least one character between the label and the extension, so the length
        // computed for the stamp below cannot wrap around.
        if (name.size() <= start.size() + extension || !name.starts_with(start) ||
            !name.ends_with(kBackupExtension))
            continue;
        BackupFile file;
        // This tells apart labels that begin alike: for "aMule-home", the file
        // "aMule-home-me-20240131-120000.rbk" passes the prefix test but leaves
        // "me-20240131-120000", which is no stamp.
        if (!ParseStamp(name.substr(start.size(), name.size() - start.size() - extension),
                        file.stamp, file.number))
            continue;
        file.path = folder + name;
        series.push_back(file);
    }
    // Stamps have a fixed width with the year first, so their text order is their time order.
    // Numbers are compared as numbers, since as text "_10" would come before "_2".
    std::sort(series.begin(), series.end(), [](const BackupFile& a, const BackupFile& b) {
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.number < b.number;
    });
    return series;
}

std::string IdentityCopyPath(const std::string& backup, const std::string& fileName) {
    std::string stem = backup;
    // A backup given without the extension keeps its whole name as the stem.
    if (stem.ends_with(kBackupExtension))
        stem.resize(stem.size() - std::char_traits<char>::length(kBackupExtension));
    return stem + "." + fileName;
}

// File names are appended straight to place.folder, so it must already end in its separator;
// intoFolder gets one here if it lacks it. An early return leaves `written` empty, and the series
// is pruned only after a new backup has been saved.
BackupReport BackUpFolder(const PeerFolder& place, const std::string& intoFolder,
                          const BackupOptions& options, std::int64_t now) {
    BackupReport report;
    report.place = place;
    const std::string into = AsFolder(intoFolder);
    std::string cause;
    if (!PeerSystem::IsFolder(place.folder)) {
        report.failure = "no such folder";
        return report;
    }
    if (!MakeFolders(into, cause)) {
        report.failure = into + ": the backup folder cannot be made: " + cause;
        return report;
    }
    const std::string label = BackupLabel(place);
    // When backups exist but none can be read, the run stops: going on would start from an empty
    // store and write a newest backup without the older records, on which later runs would then
    // build.
    if (!FindPrevious(BackupsIn(into, label), report.previous, cause)) {
        report.failure = "no earlier backup reads whole (" + cause + ")";
        return report;
    }

    // Each read starts again from the previous backup, so that nothing of a file that failed
    // halfway stays in the store.
    std::unique_ptr<CBackupStore> run;
    // Replaces the store on each call, so after it `run` belongs to the last file read, and both
    // SaveNative and Why below rely on that. An empty `trusted` names no trusted.met.
    const auto read = [&](const std::string& source, const std::string& trusted) {
        run = std::make_unique<CBackupStore>();
        if (!report.previous.empty()) {
            FileOutcome previous =
                Run(report.previous, [&] { return run->files.MergeNative(report.previous); });
            if (previous.result != FileResult::Done)
                return previous;
        }
        // Counted after the previous backup is merged, so `added` holds only what the source
        // brought: 100 records before and 103 after give 3.
        const std::uint32_t before = run->store.GetCount();
        FileOutcome outcome = Run(source, [&] { return run->files.ImportMetFrom(source, trusted); });
        if (outcome.result == FileResult::Done) {
            report.read = run->app.stats.importRead;
            report.added = run->store.GetCount() - before;
            report.lowered = outcome.lowered;
            report.total = run->store.GetCount();
        }
        return outcome;
    };

    const std::string clientsMet = place.folder + "clients.met";
    const std::string bak = place.folder + "clients.met.bak";
    report.clientsMetMissing = !PathExists(clientsMet);
    if (!report.clientsMetMissing) {
        FileOutcome outcome = read(clientsMet, place.folder + "trusted.met");
        // A peer writing it now has cut it short: read again once it is done.
        for (unsigned n = 0; n < options.rereads && outcome.result != FileResult::Done; ++n) {
            // With the default options, a file that stays unreadable is read three times with two
            // waits of one second.
            std::this_thread::sleep_for(options.moment);
            outcome = read(clientsMet, place.folder + "trusted.met");
        }
        if (outcome.result == FileResult::Done)
            report.source = clientsMet;
        else
            report.clientsMet = outcome;
        if (outcome.trusted == TrustedUse::CannotOpen) {
            // Its TIP values would be lost without a word.
            report.failure = outcome.trustedPath + ": the trusted.met cannot be opened" +
                             (outcome.trustedCause.empty() ? "" : ": " + outcome.trustedCause);
            return report;
        }
    }
    // Reached with an empty source both when clients.met is missing and when it stayed unreadable.
    // In the second case a failing .bak sets no `failure`, as report.clientsMet already carries
    // the reason.
    if (report.source.empty() && PathExists(bak)) {
        const FileOutcome outcome = read(bak, "");
        if (outcome.result == FileResult::Done)
            report.source = bak;
        else if (report.clientsMetMissing)
            report.failure = bak + ": " +
                             (outcome.EndedEarly() ? std::string("the file ends inside its records")
                                                   : run->Why(outcome));
    }
    // Nothing was merged, so no backup is written that would merely repeat the previous one.
    if (report.source.empty())
        return report;

    const std::string path = NewBackupPath(into, label, now);
    const FileOutcome saved = Run(path, [&] { return run->files.SaveNative(path); });
    if (saved.result != FileResult::Done) {
        report.failure = path + ": not written: " + run->Why(saved);
        return report;
    }
    // The credits are on disk from here on; trouble with the identity pair is reported in
    // `identity` and does not set `failure`.
    report.written = path;

    IdentityPair pair;
    const std::string from[2] = {place.folder + kIdentityFiles[0], place.folder + kIdentityFiles[1]};
    const std::string to[2] = {IdentityCopyPath(path, kIdentityFiles[0]),
                               IdentityCopyPath(path, kIdentityFiles[1])};
    report.identity = ReadPair(from, pair, report.identityMissing, report.identityCause);
    // NewBackupPath made sure that neither copy exists, so there is no former content to pass, and
    // a failed second write just removes the first copy.
    if (report.identity == IdentityCopy::Copied &&
        !WritePair(to, pair, std::nullopt, report.identityCause))
        report.identity = IdentityCopy::Failed;

    // Listed anew so that the backup just written counts among those kept.
    std::vector<BackupFile> series = BackupsIn(into, label);
    // With 32 backups and 30 to keep, indexes 0 and 1 go. Adding on the left avoids size() - keep,
    // which would wrap around in a series shorter than `keep`.
    for (std::size_t i = 0; i + options.keep < series.size(); ++i) {
        // The new backup can be among the oldest when the clock was set back, or when `keep` is 0;
        // it stays even then.
        if (series[i].path == path)
            continue;
        // A backup that cannot be removed keeps its identity copies too, and is a candidate again
        // on the next run.
        if (!RemoveFile(series[i].path, cause))
            continue;
        report.removed.push_back(series[i].path);
        for (const char* name : kIdentityFiles) {
            const std::string copy = IdentityCopyPath(series[i].path, name);
            if (PathExists(copy))
                RemoveFile(copy, cause);
        }
    }
    return report;
}

RestoreReport RestoreBackup(const std::string& backup, const std::string& folderGiven,
                            bool identity, const IPeerAwareness& peers) {
    RestoreReport report;
    const std::string folder = AsFolder(folderGiven);
    report.target = folder + "clients.met";
    report.current = FileOutcome::Of(FileResult::NotFound, report.target);

    CBackupStore run;
    const FileOutcome loaded = Run(backup, [&] { return run.files.LoadNative(backup); });
    if (loaded.result != FileResult::Done) {
        report.failure = backup + ": " +
                         (loaded.EndedEarly() ? std::string("the file ends inside its records")
                                              : run.Why(loaded)) +
                         "; nothing restored";
        return report;
    }
    report.fromBackup = run.store.GetCount();

    IdentityPair saved;
    const std::string kept[2] = {IdentityCopyPath(backup, kIdentityFiles[0]),
                                 IdentityCopyPath(backup, kIdentityFiles[1])};
    // The saved pair is read before anything is written, so a backup without a full pair refuses
    // the whole restore instead of putting back only the credits.
    if (identity) {
        std::string missing, cause;
        const IdentityCopy read = ReadPair(kept, saved, missing, cause);
        if (read == IdentityCopy::Absent || read == IdentityCopy::Incomplete) {
            report.failure = backup + ": no " +
                             (read == IdentityCopy::Absent ? std::string("identity pair")
                                                           : missing) +
                             " beside it (" + kept[0] + ", " + kept[1] +
                             "); nothing restored (without --identity the credits are)";
            return report;
        }
        if (read == IdentityCopy::Failed) {
            report.failure = cause + "; nothing restored";
            return report;
        }
    }

    // A peer known to be running and one that could not be checked both refuse the restore; when
    // both are set, the message names the running one.
    const ExportCheck check = CheckExport(peers, report.target, MetLayout::New);
    if (check.overwritingPeer || check.uncheckedPeer) {
        const std::string peer = PeerName(check.overwritingPeer ? *check.overwritingPeer
                                                                : *check.uncheckedPeer);
        report.failure =
            check.overwritingPeer
                ? peer + " is running with this folder and will overwrite clients.met when it "
                         "next saves; nothing restored. Stop " +
                      peer + ", then restore again"
                : "whether " + peer +
                      " is running with this folder could not be checked (its lock file cannot "
                      "be read); nothing restored";
        return report;
    }

    if (PathExists(report.target)) {
        const std::uint32_t before = run.store.GetCount();
        report.current = Run(report.target, [&] {
            return run.files.ImportMetFrom(report.target, folder + "trusted.met");
        });
        if (report.current.trusted == TrustedUse::CannotOpen) {
            report.failure = report.current.trustedPath + ": the trusted.met cannot be opened" +
                             (report.current.trustedCause.empty()
                                  ? ""
                                  : ": " + report.current.trustedCause) +
                             "; nothing restored";
            return report;
        }
        // These results mean the file could not be read for a reason outside its content, and
        // replacing it could lose its records. Other results, such as a file cut short, let the
        // restore go on with what was merged.
        if (report.current.result == FileResult::SystemError ||
            report.current.result == FileResult::CannotOpen ||
            report.current.result == FileResult::OutOfMemory) {
            report.failure = report.target + ": " + run.Why(report.current) + "; nothing restored";
            return report;
        }
        report.added = run.store.GetCount() - before;
    }
    report.total = run.store.GetCount();

    // Taken once, so that the kept copies of clients.met and of the identity files are all named
    // from the same time.
    const std::int64_t now = peers.Now();
    if (CheckReplace(report.target, FileKind::ClientsMet, run.store).keepsCopy) {
        const std::string copy = ReplacedCopyPath(report.target, now);
        // The copy has to succeed before the export, which replaces the only other place where the
        // old file exists.
        const FileOutcome copied =
            Run(copy, [&] { return run.files.KeepCopy(report.target, copy); });
        if (copied.result != FileResult::Done) {
            report.failure = copy + ": not written: " + run.Why(copied) + "; nothing restored";
            return report;
        }
        report.keptCopy = copy;
    }
    const FileOutcome exported =
        Run(report.target, [&] { return run.files.ExportNewMet(report.target); });
    if (exported.result != FileResult::Done) {
        report.failure = report.target + ": not written: " + run.Why(exported);
        return report;
    }
    // From here a set `failure` together with `written` concerns the identity pair alone.
    report.written = true;
    report.drops = ExportDrops(peers, run.store, report.target, MetLayout::New);
    report.sui = CountExportSui(run.store, MetLayout::New, now);
    if (!identity)
        return report;

    // The folder's own pair is kept before it is replaced, whichever of the two it has.
    const std::string own[2] = {folder + kIdentityFiles[0], folder + kIdentityFiles[1]};
    // An optional keeps a file that is absent apart from one that is empty: the first has nothing
    // to copy and is removed again if the pair fails, the second is restored as empty.
    std::optional<std::vector<u8>> current[2];
    for (int i = 0; i < 2; ++i) {
        std::vector<u8> bytes;
        std::string cause;
        if (PathExists(own[i])) {
            if (!ReadAll(own[i], bytes, cause)) {
                report.failure = own[i] + ": " + cause + "; the identity pair is not restored";
                return report;
            }
            current[i] = bytes;
        }
    }
    // An absent file equals no saved content, not even an empty one, so the pair counts as already
    // there only when both files exist with the same bytes.
    if (current[0] == saved.bytes[0] && current[1] == saved.bytes[1]) {
        report.identity = RestoreReport::Identity::AlreadyThere;
        return report;
    }
    // Copies of both files are finished before WritePair replaces either, so a failed copy leaves
    // the folder's pair as it was.
    for (int i = 0; i < 2; ++i) {
        if (!current[i])
            continue;
        const std::string copy = ReplacedCopyPath(own[i], now);
        std::string cause;
        if (!WriteAll(copy, *current[i], cause)) {
            report.failure = copy;
            report.failure += ": not written: " + cause + "; the identity pair is not restored";
            return report;
        }
        report.keptIdentity.push_back(copy);
    }
    std::string cause;
    // Passing current[0] lets WritePair undo the first file: if the folder had only cryptkey.dat
    // and writing that one fails, the newly written preferences.dat is removed again.
    if (!WritePair(own, saved, current[0], cause)) {
        report.failure = cause + "; the identity pair is not restored";
        return report;
    }
    report.identity = RestoreReport::Identity::PutBack;
    return report;
}
