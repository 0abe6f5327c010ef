#pragma once
// The copy of a file's old bytes that an in-place rewrite keeps, as a database keeps a rollback
// journal: it is complete and on disk before the file is touched, it is removed only once the
// new bytes are on disk, and whoever opens the file next finds it, checks it and puts the old
// bytes back. A kill at any moment of the rewrite so leaves the old file or the new one.
//
// A journal lives beside its file (".NAME.rb-old") where the folder may be written, else in the
// user's state folder ($XDG_STATE_HOME/ratiobooks, else ~/.local/state/ratiobooks), named by the
// file's device and inode; a file with other hard links keeps its journal there too, so that
// every name of it finds the journal. Its 64-byte header names the file it belongs to (device,
// inode and birth time, which together outlive no file) and the length and checksum of the old
// bytes that follow; the header is written last, so a journal whose writer died before the
// file was touched shows as incomplete.

#include <cstdint>
#include <string>
#include <sys/types.h>

// What tells one file from every other, for as long as it exists.
struct FileIdentity {
    std::uint64_t device = 0, inode = 0;
    std::int64_t bornSeconds = 0; // 0 where the file system keeps no birth time
    std::uint32_t bornNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};
// 0 or the error number. With `status`, what fstat gives comes in the same call.
int IdentityOf(int fd, FileIdentity& out, struct stat* status = nullptr);

constexpr off_t kJournalHeaderSize = 64;

// The test hook of every step a save takes on disk (and of each change to what a signal tidies):
// kills the process here when it is due.
void SaveStep();

// The user's state folder, made (private) when `create` asks; empty when there is none.
std::string StateFolder(bool create);

// A hidden name made of a file's name and a mark, kept within the system's limit: a name too
// long keeps its first bytes and a hash of the whole. `room` more characters follow the mark.
std::string HiddenName(const std::string& name, const char* mark, std::size_t room = 0);

// The file a journal is for: its descriptor, identity and owner, and its folder (opened and as
// shown) and name there, which the caller keeps for as long as this is used.
struct JournalTarget {
    int fd;
    FileIdentity identity;
    uid_t owner;
    int dirFd;
    const std::string& folder;
    const std::string& name;
};

// A journal, found for a file that is being opened, or written for one that is being saved.
struct Journal {
    int fd = -1;
    int dirFd = -1;       // the folder it lives in
    bool ownsDir = false; // the state folder, opened for it
    std::string name;     // its name there
    std::string path;     // as shown to the user
    void Close();         // the descriptors only; the file stays
    int Remove();         // the file, made durable; 0 or the error number
};

// Writing: copies every byte of the target into a new journal of it, beside it or in the state
// folder (`besideFirst` says which is tried first), and syncs it with its folder; only then may
// the target be touched. `onCreated` runs as soon as the journal exists, so that a signal can
// remove an unfinished one. 0 or the error number; on failure no journal is left, and `place`
// names the folder that refused last (a full disk is reported by that folder, not the target).
int WriteJournal(const JournalTarget& target, bool besideFirst, Journal& out,
                 void (*onCreated)(const Journal&, void*), void* context, std::string& place);

// The name a journal of the file `name` has beside it.
std::string JournalNameBeside(const std::string& name);

// Opening: looks beside the target (unless the caller has just listed its folder, the target
// held, and saw no such name) and in the state folder for a complete journal of it. An
// incomplete one (its writer died before the target was touched) or one of a file since
// replaced is removed on the way. 0 with `out.fd` -1 when there is none; EBADMSG for a journal
// that is damaged, which is then left alone and named in `out.path`.
int FindJournal(const JournalTarget& target, Journal& out, bool lookBeside = true);

// Copies the old bytes from `journalFd` back over `targetFd` and syncs it; 0 or the error
// number. Only calls a signal handler may make.
int PutBack(int targetFd, int journalFd);
