// The file layer on Linux.
//
// Writing puts the user's old file at risk at no moment:
//  - Replacing (the usual way): the new bytes go to an unnamed temporary file in the target's
//    folder (O_TMPFILE), which is given a name only once it is complete and on disk, so a kill
//    at any moment leaves nothing behind. Where the file system offers no unnamed files, they
//    go to a hidden file beside the target instead; SIGINT, SIGTERM and SIGHUP remove it, and
//    the next open of the same target removes what a harder kill left. The replacement takes
//    the target's owner, group, rights, ACL and extended attributes.
//  - In place, where a replacement cannot take the target's place whole (the folder is not
//    writable, the target has other hard links, which a rename would split off, or its owner
//    could not be kept) or cannot be put there at all (a bind-mounted file, a file system
//    without links, a disk without room for both copies): the old bytes are kept in a rollback
//    journal (RollbackJournal.h) until the new ones are on disk. A failure or a signal puts them
//    back at once; after a kill, the next open of the target does.
// Readers share a file; a writer holds it alone. A target that does not exist yet is held by
// its name, so that saves of other new files into the same folder go on.
// SIGXFSZ is ignored, so that a file-size limit fails the write (EFBIG) instead of killing us.

#include "ByteFile.h"
#include "FilePaths.h"
#include "RollbackJournal.h"
#include "SystemError.h"
#include "TidySignals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <random>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr std::size_t kBufferSize = CByteFile::kBufferSize;
// A small file gets a buffer of its size; a write starts small and grows to the full size as
// the bytes come. Most files this tool reads are small (a trusted.met of a few records, a
// clients.met of a few hundred bytes), and clearing 64 KB, or even 4 KB, for each costs more
// than reading them.
constexpr std::size_t kSmallestBuffer = 4096;
constexpr std::size_t kSmallestReadBuffer = 512;

std::size_t ReadBufferFor(const struct stat& st) {
    const auto size = static_cast<std::uint64_t>(st.st_size) + 1; // and the read that finds the end
    return static_cast<std::size_t>(
        std::clamp<std::uint64_t>(size, kSmallestReadBuffer, kBufferSize));
}
constexpr int kMaxLinkHops = 40; // the system's own limit when it follows links in a path
constexpr std::size_t kNameMax = 255;
constexpr char kNotRegular[] = "Not a regular file";
constexpr char kHeld[] = "Another program holds the file";

// ---- paths and names ----

// A path's folder as the system calls take it: without its trailing slash (but for the root),
// and "." for a bare name.
std::string SystemFolder(std::string folder) {
    if (folder.empty())
        return ".";
    if (folder.size() > 1)
        folder.pop_back();
    return folder;
}

std::string DirectoryOf(const std::string& path) {
    return SystemFolder(SplitPath(path).folder);
}

// The folder and name of a file for the file layer: split once.
void SplitForSystem(const std::string& path, std::string& folder, std::string& name) {
    PathParts parts = SplitPath(path);
    folder = SystemFolder(std::move(parts.folder));
    name = std::move(parts.name);
}

// Whether the kernel's fs.protected_symlinks would follow the link `link` found in `folder`:
// in a sticky folder that all may write (as /tmp), only a link of the follower's or of the
// folder's owner. Another user's link planted there must not send a save to a victim's file,
// whatever the system is set to.
bool MayFollow(const struct stat& link, const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return false;
    const bool stickyAndOpen = (st.st_mode & S_ISVTX) != 0 && (st.st_mode & S_IWOTH) != 0;
    return !stickyAndOpen || link.st_uid == ::geteuid() || link.st_uid == st.st_uid;
}

// The file a path finally names, symbolic links followed; it need not exist yet (a dangling
// link names the file to create). ELOOP for a loop, or a chain longer than the system follows;
// EACCES for a link the kernel's protection would not follow.
int FollowLinks(const std::string& path, std::string& resolved) {
    std::string current = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return errno;
            resolved = current;
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            resolved = current;
            return 0;
        }
        if (!MayFollow(st, DirectoryOf(current)))
            return EACCES;
        std::string text(PATH_MAX, '\0');
        const ssize_t n = ::readlink(current.c_str(), text.data(), text.size());
        if (n < 0)
            return errno;
        if (static_cast<std::size_t>(n) >= text.size())
            return ENAMETOOLONG;
        text.resize(static_cast<std::size_t>(n));
        if (text.front() == '/')
            current = std::move(text);
        else
            current = DirectoryOf(current).append("/").append(text);
    }
    return ELOOP;
}

// The target's folder, opened; one we may search but not list is opened as a path only.
int OpenFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
        return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

// The temporary files of one target: a hidden name made of the target's, a mark, and six
// random letters or digits.
constexpr char kTempMark[] = ".rb-tmp-";
constexpr std::size_t kTempRandom = 6;

std::string TempPrefix(const std::string& name) {
    return HiddenName(name, kTempMark, kTempRandom);
}

constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string RandomLetters() {
    thread_local std::mt19937_64 random{std::random_device{}() ^
                                        static_cast<std::uint64_t>(::getpid()) << 32};
    std::string out(kTempRandom, 'x');
    for (char& c : out)
        c = kAlphabet[random() % (sizeof kAlphabet - 1)];
    return out;
}

bool IsTempOf(const char* entry, const std::string& prefix) {
    const std::size_t length = std::strlen(entry);
    if (length != prefix.size() + kTempRandom ||
        std::memcmp(entry, prefix.data(), prefix.size()) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < length; ++i) {
        if (std::strchr(kAlphabet, entry[i]) == nullptr)
            return false;
    }
    return true;
}

// Removes the temporary files that earlier runs left for this target when they were killed.
// Only files of our own naming, owned by us and not locked (a live writer keeps its file
// locked) go. The caller holds the target, so no writer of ours is creating one meanwhile.
// The folder is read through `dirFd` itself, which must not have been read from before (the
// descriptors of the file layer are opened for one target each). False when it cannot be
// listed (a folder we may search but not read); else `seen` tells whether it holds `watched`.
bool RemoveStaleTemporaries(int dirFd, const std::string& name, const std::string& watched,
                            bool& seen) {
    seen = false;
    const std::string prefix = TempPrefix(name);
    // Entries as the system gives them, a batch at a time; no directory stream is needed, and
    // so no second descriptor and no buffer on the heap for every file opened.
    alignas(struct dirent64) char batch[16384];
    for (;;) {
        const ssize_t got = ::getdents64(dirFd, batch, sizeof batch);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(batch + at);
            at += entry->d_reclen;
            if (!seen && watched == entry->d_name)
                seen = true;
            if (!IsTempOf(entry->d_name, prefix))
                continue;
            const int fd = ::openat(dirFd, entry->d_name,
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
            if (fd < 0)
                continue;
            struct stat st {};
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                ::flock(fd, LOCK_EX | LOCK_NB) == 0)
                ::unlinkat(dirFd, entry->d_name, 0);
            ::close(fd);
        }
    }
}

// ---- what a signal must tidy ----
//
// An unfinished write that would leave something behind is registered here: a hidden file (a
// temporary file, or a journal being written: its folder and name), or an in-place rewrite
// (the target and its journal, which is removed once the old bytes are back). SIGINT, SIGTERM
// and SIGHUP tidy each, then end the program as the signal would have. The handler uses only
// async-signal-safe calls.
//
// Only the saving thread tidies: the hold keeps the signals from it alone while it makes and
// notes a file, and it must not go on writing while its old bytes are put back. Another thread
// of the program that receives such a signal passes it on to the saving thread (the one in a
// hold first, whose new file may not be noted yet).

struct Unfinished {
    std::atomic<int> state{0}; // kFree, or the saving thread with kFilling or kArmed (StateOf)
    int dirFd = -1;
    char name[kNameMax + 1] = {};
    int targetFd = -1; // in place: the target, and the journal its old bytes are in
    int journalFd = -1;
};
constexpr int kFree = 0, kFilling = 1, kArmed = 2, kPhase = 3;
Unfinished g_unfinished[16];

int StateOf(int phase) {
    return static_cast<int>(::gettid()) << 2 | phase; // thread ids stay below 2^22
}
pid_t SaverOf(int state) {
    return state >> 2;
}

void TidyOnSignal(int signalNumber) {
    const int savedErrno = errno;
    const pid_t self = ::gettid();
    // A thread in a hold may have made a file it has not noted yet; else the thread of a noted
    // one, this thread first.
    pid_t saver = g_tidySignalsHolder.load();
    for (const Unfinished& u : g_unfinished) {
        const int state = u.state.load();
        if (state != kFree && (saver == 0 || SaverOf(state) == self))
            saver = SaverOf(state);
    }
    if (saver != 0 && saver != self && ::tgkill(::getpid(), saver, signalNumber) == 0) {
        errno = savedErrno;
        return;
    }
    for (Unfinished& u : g_unfinished) {
        if ((u.state.load() & kPhase) != kArmed)
            continue;
        if (u.targetFd < 0 || PutBack(u.targetFd, u.journalFd) == 0)
            ::unlinkat(u.dirFd, u.name, 0);
        u.state.store(kFree);
    }
    // Handlers are only installed over the default action, so end as that would have.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(signalNumber, &fallback, nullptr);
    errno = savedErrno;
    ::raise(signalNumber); // delivered as soon as the handler returns
}

void InstallSignalHandling() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int signalNumber : kTidySignals) {
            struct sigaction current {};
            // A signal that is ignored ends nothing, and one the program handles itself is
            // its own business; only the default action would lose the file.
            if (::sigaction(signalNumber, nullptr, &current) != 0 ||
                (current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL)
                continue;
            struct sigaction tidy {};
            tidy.sa_handler = TidyOnSignal;
            ::sigemptyset(&tidy.sa_mask);
            for (int other : kTidySignals)
                ::sigaddset(&tidy.sa_mask, other);
            tidy.sa_flags = SA_RESTART;
            ::sigaction(signalNumber, &tidy, nullptr);
        }
        struct sigaction current {};
        if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
            current.sa_handler == SIG_DFL)
            ::signal(SIGXFSZ, SIG_IGN);
    });
}

// Registers a hidden file to remove, or (with `targetFd`) a rewrite to put back and then
// remove its journal; an earlier registration of the same write is changed. No registration
// when every slot is taken: the next open tidies what is left.
void Register(Unfinished*& u, int dirFd, const std::string& name, int targetFd = -1,
              int journalFd = -1) {
    // The handler passes over a slot while it is filled, and a changed one still stands for a
    // file that exists (the journal, while the rewrite starts or ends): a signal meanwhile
    // waits for the new registration, which tidies that file as well.
    const CTidySignalsHeld held;
    if (u == nullptr) {
        for (Unfinished& slot : g_unfinished) {
            int expected = kFree;
            if (slot.state.compare_exchange_strong(expected, StateOf(kFilling))) {
                u = &slot;
                break;
            }
        }
        if (u == nullptr)
            return;
    } else {
        u->state.store(StateOf(kFilling));
    }
    SaveStep(); // a stop here is a signal while the slot is half filled
    u->dirFd = dirFd;
    std::snprintf(u->name, sizeof u->name, "%s", name.c_str());
    u->targetFd = targetFd;
    u->journalFd = journalFd;
    u->state.store(StateOf(kArmed));
}

void Unregister(Unfinished*& u) {
    if (u != nullptr)
        u->state.store(kFree);
    u = nullptr;
}

// ---- locks ----

// A file system without locks (some network and FUSE ones) leaves the file unlocked.
bool LocksUnsupported(int error) {
    return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
}

// 0, or the error number of a lock that another opener holds.
int Lock(int fd, int how) {
    if (::flock(fd, how | LOCK_NB) == 0 || LocksUnsupported(errno))
        return 0;
    return errno;
}

// A target that does not exist yet is held by its name alone: an abstract socket named after
// its folder and name, which the system lets go of however the process ends and which leaves
// nothing on disk. -1 when it cannot be held here (no such sockets): the save goes on.
int HoldName(int dirFd, const std::string& name, int& error) {
    error = 0;
    struct stat folder {};
    if (::fstat(dirFd, &folder) != 0)
        return -1;
    std::uint64_t hash = 0xcbf29ce484222325ull; // FNV-1a
    for (unsigned char c : name)
        hash = (hash ^ c) * 0x100000001b3ull;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int length = std::snprintf(
        address.sun_path + 1, sizeof address.sun_path - 1, "ratiobooks-new/%llx/%llx/%016llx",
        static_cast<unsigned long long>(folder.st_dev),
        static_cast<unsigned long long>(folder.st_ino), static_cast<unsigned long long>(hash));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address),
               static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length)) == 0)
        return fd;
    if (errno == EADDRINUSE)
        error = EWOULDBLOCK;
    ::close(fd);
    return -1;
}

// ---- small helpers ----

void CloseQuietly(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// A file opened without blocking, with `openFlags`, made to block from now on: its status
// flags are those it was opened with, so there is no need to ask for them first.
bool SetBlocking(int fd, int openFlags) {
    return ::fcntl(fd, F_SETFL, openFlags & ~O_NONBLOCK) == 0;
}

// Unnamed files are named through /proc; without it they could never be put in place.
bool CanNameUnnamedFiles() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

std::string ProcPathOf(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

bool Bare() {
    return FileFaults::Armed().bareFileSystem;
}

// The calls a bare file system lacks, each failing there as it does on FAT.
int LinkAt(int fromDir, const char* from, int toDir, const char* to, int flags) {
    SaveStep();
    if (Bare()) {
        errno = EPERM;
        return -1;
    }
    return ::linkat(fromDir, from, toDir, to, flags);
}

int RenameAt(int dirFd, const char* from, const char* to, unsigned flags) {
    SaveStep();
    if (Bare() && flags != 0) {
        errno = EINVAL;
        return -1;
    }
    return flags != 0 ? ::renameat2(dirFd, from, dirFd, to, flags)
                      : ::renameat(dirFd, from, dirFd, to);
}

// Errors of a replacement that cannot be put in place here at all, where rewriting the target
// in place still can: a bind-mounted target (EBUSY), no links on this file system.
bool ReplacementImpossible(int error) {
    return error == EBUSY || error == EXDEV || error == EPERM || error == ENOSYS ||
           error == EOPNOTSUPP || error == EMLINK;
}

bool DiskFull(int error) {
    return error == ENOSPC || error == EDQUOT;
}

// ---- what a replacement keeps of the file it replaces ----

std::vector<std::string> AttributeNames(int fd) {
    std::vector<std::string> names;
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size <= 0)
        return names;
    std::string list(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::flistxattr(fd, list.data(), list.size());
    for (std::size_t at = 0; got > 0 && at < static_cast<std::size_t>(got);) {
        names.emplace_back(list.c_str() + at);
        at += names.back().size() + 1;
    }
    return names;
}

bool AttributeValue(int fd, const std::string& name, std::string& value) {
    const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0)
        return false;
    value.assign(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got < 0)
        return false;
    value.resize(static_cast<std::size_t>(got));
    return true;
}

// Gives `to` the extended attributes of `from` (ACLs are among them) and takes away those it
// got elsewhere (a folder's default ACL). False when one that matters cannot be carried over.
bool CarryAttributes(int from, int to) {
    if (Bare())
        return AttributeNames(from).empty();
    const std::vector<std::string> wanted = AttributeNames(from);
    for (const std::string& name : AttributeNames(to)) {
        if (std::find(wanted.begin(), wanted.end(), name) != wanted.end())
            continue;
        // A label the system gives every new file (security.*) is the system's business.
        if (::fremovexattr(to, name.c_str()) != 0 && name.rfind("security.", 0) != 0)
            return false;
    }
    for (const std::string& name : wanted) {
        std::string value, now;
        if (!AttributeValue(from, name, value))
            continue; // gone meanwhile, or not for us to read
        if (AttributeValue(to, name, now) && now == value)
            continue;
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    }
    return true;
}

} // namespace

// ---- CByteFile ----

struct CByteFile::System {
    enum class Way { Replace, InPlace };

    int fd = -1; // the file read, or the file the new bytes go to
    // Reading: the file is held (locked) by holdFd while fd reads the old bytes from a journal
    // that could not be put back; its bytes start after the journal's header.
    off_t base = 0;
    // Writing:
    Way way = Way::Replace;
    int dirFd = -1;      // the target's folder
    std::string folder;  // as found, links followed
    std::string name;    // the target's name in it, links followed
    int holdFd = -1;     // the existing target, locked and open for writing
    int nameHoldFd = -1; // a new target: its name is held instead (see HoldName)
    bool targetExisted = false;
    struct stat target {};
    FileIdentity identity;
    bool unnamed = false;   // the replacement is an unnamed file
    std::string tempName;   // the replacement's hidden name, while it has one
    Journal journal;        // in place: the old bytes
    bool rewriting = false; // in place: the target no longer holds its old bytes
    Unfinished* registered = nullptr;
    std::size_t unstarted = 0; // writing: bytes handed over since writeback was last started

    // Each gives 0 or the system's error number (and `cause` where the system has no words).
    int OpenForReading(const std::string& path, std::string& cause, struct stat& st);
    int RecoverForReading(const std::string& path, bool throughLink, std::string& cause,
                          bool& putBack);
    int PutBackFromJournal(int writableFd, std::string& cause);
    int OpenForWriting(const std::string& path, std::string& cause);
    int HoldTarget(std::string& cause);
    bool CanReplaceIn(const struct stat& file) const;
    bool CanWriteFolder() const;
    int CreateReplacement();
    bool CarryOver();
    void DropReplacement();
    int StartInPlace(std::string& cause, bool besideFirst);
    int MoveIntoTarget(std::string& cause, bool diskFull);
    int PutInPlace();
    int FinishInPlace();
    JournalTarget AsJournalTarget(int targetFd) const;
    void StartWriteback(std::size_t written);
};

namespace {

void OnJournalCreated(const Journal& journal, void* context) {
    auto* registered = static_cast<Unfinished**>(context);
    Register(*registered, journal.dirFd, journal.name);
}

} // namespace

JournalTarget CByteFile::System::AsJournalTarget(int targetFd) const {
    return {targetFd, identity, target.st_uid, dirFd, folder, name};
}

CByteFile::CByteFile() : system_(std::make_unique<System>()) {}

CByteFile::~CByteFile() {
    try {
        Discard();
    } catch (...) {
        // The old bytes could not be put back; their copy is kept, and no one is left to tell.
    }
}

bool CByteFile::Open(const std::string& path, Mode mode) {
    if (IsOpen())
        return RefuseOpen(EBUSY);
    StartOpen(path, mode);
    buffer_.clear(); // sized below, once the file's size is known
    *system_ = System{};
    if (path.empty())
        return RefuseOpen(ENOENT);

    if (mode == Mode::Read) {
        std::string cause;
        struct stat st {};
        if (const int error = system_->OpenForReading(path, cause, st)) {
            ReleaseSystem();
            return RefuseOpen(error, cause);
        }
        open_ = true;
        if (system_->fd == system_->journal.fd)
            keptCopyRead_ = system_->journal.path;
        buffer_.resize(ReadBufferFor(st));
        return true;
    }

    InstallSignalHandling();
    buffer_.resize(kSmallestBuffer);
    std::string cause;
    const int error = system_->OpenForWriting(path, cause);
    if (error != 0) {
        Discard();
        return RefuseOpen(error, cause);
    }
    unsynced_ = true; // even an empty new file must reach the disk
    open_ = true;
    return true;
}

int CByteFile::System::OpenForReading(const std::string& path, std::string& cause,
                                      struct stat& st) {
    System& s = *this;
    // Without blocking, so that a pipe with no writer or a device does not hang us; what is
    // not a regular file is refused before a byte is read. Opened without following a link
    // first: where the name is none (nearly always), the folder it names is the file's own.
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    bool throughLink = false;
    s.holdFd = ::open(path.c_str(), kFlags | O_NOFOLLOW);
    if (s.holdFd < 0 && errno == ELOOP) {
        throughLink = true;
        s.holdFd = ::open(path.c_str(), kFlags);
    }
    if (s.holdFd < 0)
        return errno;
    // Readers share the file; a writer holds it alone. The lock comes before the look at the
    // file, so that what it shows stays true while the file is held.
    const int lockError = Lock(s.holdFd, LOCK_SH);
    // Its identity comes with it, for the journal; without one (no statx) nothing is recovered.
    const bool identified = IdentityOf(s.holdFd, s.identity, &st) == 0;
    if (!identified && ::fstat(s.holdFd, &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (!S_ISREG(st.st_mode)) {
        cause = kNotRegular;
        return EINVAL;
    }
    if (lockError != 0) {
        if (lockError == EWOULDBLOCK)
            cause = kHeld;
        return lockError;
    }
    if (!SetBlocking(s.holdFd, kFlags))
        return errno;
    s.target = st;
    bool putBack = false;
    if (identified) {
        if (const int error = RecoverForReading(path, throughLink, cause, putBack))
            return error;
    }
    if (s.journal.fd >= 0) {
        // Read from the journal; the file stays held by holdFd.
        s.fd = s.journal.fd;
        s.base = kJournalHeaderSize;
        if (::lseek(s.fd, s.base, SEEK_SET) != s.base || ::fstat(s.fd, &st) != 0)
            return errno;
        st.st_size -= s.base;
    } else {
        // Only a put-back has changed the file since it was looked at.
        if (putBack && ::fstat(s.holdFd, &st) != 0)
            return errno;
        s.fd = s.holdFd;
        s.holdFd = -1;
    }
    CloseQuietly(s.dirFd);
    return 0;
}

// What a save of this file that was killed left, found by a reader: the old bytes of an
// in-place rewrite are put back (`putBack`), or read from their journal where the file may not
// be written (or another reader is reading it meanwhile); a hidden temporary file is removed.
int CByteFile::System::RecoverForReading(const std::string& path, bool throughLink,
                                         std::string& cause, bool& putBack) {
    System& s = *this;
    std::string linked;
    if (throughLink && FollowLinks(path, linked) != 0)
        linked = path;
    SplitForSystem(throughLink ? linked : path, s.folder, s.name);
    s.dirFd = OpenFolder(s.folder);
    if (s.dirFd < 0)
        return 0; // no folder to look in: nothing can be found there either
    // The folder's listing also tells whether a journal is beside the file: none can come or
    // go while the file is held. One that cannot be listed is looked in by the name.
    bool besideSeen = false;
    const bool listed =
        RemoveStaleTemporaries(s.dirFd, s.name, JournalNameBeside(s.name), besideSeen);
    const int found = FindJournal(AsJournalTarget(s.holdFd), s.journal, !listed || besideSeen);
    if (found != 0) {
        cause = "An interrupted save left the old bytes in " + s.journal.path +
                ", which is damaged: " + SystemErrorText(found);
        return found;
    }
    if (s.journal.fd < 0)
        return 0;
    int writable = ::open(ProcPathOf(s.holdFd).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Putting back needs the file alone, as a writer has it.
    if (writable >= 0 && Lock(s.holdFd, LOCK_EX) == 0) {
        std::string restoreCause;
        if (PutBackFromJournal(writable, restoreCause) == 0) {
            s.journal.Close();
            putBack = true;
        }
    }
    CloseQuietly(writable);
    if (const int error = Lock(s.holdFd, LOCK_SH)) {
        if (error == EWOULDBLOCK)
            cause = kHeld;
        return error;
    }
    return 0;
}

// Puts the journal's old bytes back over the target and removes the journal; 0, or the error
// number with `cause`, the journal then kept.
int CByteFile::System::PutBackFromJournal(int writableFd, std::string& cause) {
    if (const int error = PutBack(writableFd, journal.fd)) {
        cause = "The old bytes of an interrupted save, kept in " + journal.path +
                ", could not be put back: " + SystemErrorText(error);
        return error;
    }
    journal.Remove();
    return 0;
}

int CByteFile::System::OpenForWriting(const std::string& path, std::string& cause) {
    System& s = *this;
    std::string resolved;
    if (const int error = FollowLinks(path, resolved))
        return error;
    SplitForSystem(resolved, s.folder, s.name);
    if (s.name.empty() || s.name == "." || s.name == "..")
        return EISDIR;
    s.dirFd = OpenFolder(s.folder);
    if (s.dirFd < 0)
        return errno;

    if (const int error = HoldTarget(cause))
        return error;
    bool unused = false;
    RemoveStaleTemporaries(s.dirFd, s.name, std::string(), unused);

    if (s.targetExisted) {
        if (const int error = IdentityOf(s.holdFd, s.identity))
            return error;
        // A save of this file that was killed while rewriting it in place left its old bytes
        // in a journal: they are put back first.
        const int found = FindJournal(AsJournalTarget(s.holdFd), s.journal);
        if (found != 0) {
            cause = "An interrupted save left the old bytes in " + s.journal.path +
                    ", which is damaged: " + SystemErrorText(found);
            return found;
        }
        if (s.journal.fd >= 0) {
            if (const int error = PutBackFromJournal(s.holdFd, cause))
                return error;
            s.journal.Close();
        }
        if (::fstat(s.holdFd, &s.target) != 0)
            return errno;
        if (s.way == Way::InPlace)
            return StartInPlace(cause, s.target.st_nlink == 1 && CanWriteFolder());
    }
    if (const int error = CreateReplacement())
        return error;
    if (s.targetExisted && !CarryOver()) {
        // Another user's save cannot keep the owner (nor a file system without owners): the
        // file keeps all it has when its bytes are rewritten in place instead.
        DropReplacement();
        s.way = Way::InPlace;
        return StartInPlace(cause, true);
    }
    return 0;
}

// The file the new bytes go to, unnamed where the system offers it. A new file gets what any
// new file gets (the umask and a default ACL apply to the mode asked for here); a replacement
// starts private and takes the target's owner, rights and attributes (CarryOver).
int CByteFile::System::CreateReplacement() {
    System& s = *this;
    const mode_t mode = s.targetExisted ? 0600 : 0666;
    if (!FileFaults::Armed().noUnnamedTemporary && !Bare() && CanNameUnnamedFiles()) {
        s.fd = ::openat(s.dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (s.fd >= 0) {
            s.unnamed = true;
            return 0;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return errno;
    }
    const CTidySignalsHeld held;
    for (int attempt = 0; s.fd < 0; ++attempt) {
        s.tempName = TempPrefix(s.name) + RandomLetters();
        s.fd = ::openat(s.dirFd, s.tempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (s.fd < 0 && (errno != EEXIST || attempt == 100)) {
            const int error = errno;
            s.tempName.clear();
            return error;
        }
    }
    // Registered only once it is ours: a signal just before leaves a file that the next open
    // removes, which is better than removing a file of that name that is not ours.
    SaveStep(); // a stop here is a signal before the new file is noted
    Register(s.registered, s.dirFd, s.tempName);
    (void)Lock(s.fd, LOCK_EX); // tells the next open's tidying that a writer is alive
    return 0;
}

// Gives the replacement the target's owner and group, extended attributes (its ACL among them)
// and rights; false when any of them cannot be kept.
bool CByteFile::System::CarryOver() {
    System& s = *this;
    struct stat now {};
    if (::fstat(s.fd, &now) != 0)
        return false;
    if (!Bare()) {
        // The group first: a member of the target's group may keep it even where only the
        // owner (or root) may keep the owner.
        if (now.st_gid != s.target.st_gid)
            (void)!::fchown(s.fd, static_cast<uid_t>(-1), s.target.st_gid);
        if (now.st_uid != s.target.st_uid)
            (void)!::fchown(s.fd, s.target.st_uid, static_cast<gid_t>(-1));
        if (::fstat(s.fd, &now) != 0)
            return false;
    }
    if (now.st_uid != s.target.st_uid || now.st_gid != s.target.st_gid)
        return false;
    if (!CarryAttributes(s.holdFd, s.fd))
        return false;
    // The rights come last, since a change of owner clears set-id bits.
    return !Bare() && ::fchmod(s.fd, s.target.st_mode & 07777) == 0;
}

void CByteFile::System::DropReplacement() {
    System& s = *this;
    if (!s.tempName.empty()) {
        ::unlinkat(s.dirFd, s.tempName.c_str(), 0);
        s.tempName.clear();
    }
    Unregister(s.registered);
    CloseQuietly(s.fd);
    s.unnamed = false;
}

// Holds the target against every other writer and reader of ours from now until Close.
//
// An existing target is locked itself, which is what readers test too; the lock is checked to
// be on the file the name still gives, since a replacement may have taken the name in between.
// A target that does not exist yet has nothing to lock, and a placeholder of its name would be
// left behind by a kill, so its name is held instead (HoldName): a second writer of the same
// new file is refused, writers of other files are not. Once the new file is in place it is
// locked by its name as any file.
int CByteFile::System::HoldTarget(std::string& cause) {
    System& s = *this;
    for (int attempt = 0; attempt < 8; ++attempt) {
        struct stat st {};
        if (::fstatat(s.dirFd, s.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(st.st_mode))
                return EISDIR;
            if (!S_ISREG(st.st_mode)) {
                cause = kNotRegular;
                return EINVAL;
            }
            // A file the user may not write is not replaced either.
            if (::faccessat(s.dirFd, s.name.c_str(), W_OK, AT_EACCESS) != 0)
                return errno;
            constexpr int kFlags = O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
            const int opened = ::openat(s.dirFd, s.name.c_str(), kFlags);
            if (opened < 0) {
                if (errno == ENOENT || errno == ELOOP)
                    continue; // replaced meanwhile: look again
                return errno;
            }
            if (const int error = Lock(opened, LOCK_EX)) {
                ::close(opened);
                if (error == EWOULDBLOCK)
                    cause = kHeld;
                return error;
            }
            struct stat held {
            }, now{};
            if (::fstat(opened, &held) != 0 || !SetBlocking(opened, kFlags) ||
                ::fstatat(s.dirFd, s.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
                now.st_ino != held.st_ino || now.st_dev != held.st_dev) {
                ::close(opened);
                continue;
            }
            s.holdFd = opened;
            s.targetExisted = true;
            s.target = held;
            s.way = held.st_nlink > 1 || !CanReplaceIn(held) ? Way::InPlace : Way::Replace;
            return 0;
        }
        if (errno != ENOENT)
            return errno;
        if (s.nameHoldFd < 0) {
            int error = 0;
            s.nameHoldFd = HoldName(s.dirFd, s.name, error);
            if (error != 0) {
                cause = kHeld;
                return error;
            }
        }
        if (::fstatat(s.dirFd, s.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
            s.way = Way::Replace;
            return 0;
        }
        // Created meanwhile: hold it as an existing file.
    }
    return EAGAIN;
}

bool CByteFile::System::CanWriteFolder() const {
    return ::faccessat(dirFd, ".", W_OK, AT_EACCESS) == 0;
}

// Whether a new file may take the target's place in its folder: the folder must be writable,
// and in a sticky folder (as /tmp) only the owner of the file or of the folder may rename it.
bool CByteFile::System::CanReplaceIn(const struct stat& file) const {
    const System& s = *this;
    if (!CanWriteFolder())
        return false;
    struct stat folderStat {};
    if (::fstat(s.dirFd, &folderStat) != 0)
        return false;
    const uid_t me = ::geteuid();
    return (folderStat.st_mode & S_ISVTX) == 0 || me == 0 || file.st_uid == me ||
           folderStat.st_uid == me;
}

// In place: a complete, synced journal of the old bytes first; only then is the target
// emptied for the new bytes.
int CByteFile::System::StartInPlace(std::string& cause, bool besideFirst) {
    System& s = *this;
    std::string place;
    const int error = WriteJournal(AsJournalTarget(s.holdFd), besideFirst, s.journal,
                                   OnJournalCreated, &s.registered, place);
    if (error != 0) {
        Unregister(s.registered);
        // A full disk is the journal's folder's, which the user must be told of; the target
        // has room enough for its own bytes.
        if (!place.empty())
            cause = SystemErrorText(error) + " (keeping the old bytes in " + place + ")";
        return error;
    }
    Register(s.registered, s.journal.dirFd, s.journal.name, s.holdFd, s.journal.fd);
    s.fd = s.holdFd;
    s.rewriting = true;
    SaveStep();
    if (::ftruncate(s.fd, 0) != 0 || ::lseek(s.fd, 0, SEEK_SET) != 0)
        return errno; // Discard puts the old bytes back
    return 0;
}

// A replacement that cannot take the target's place, or cannot be finished for want of room
// beside the target: its bytes are copied into the target in place instead, under a journal of
// the old ones (kept elsewhere when the disk is full), and the file written from here on is
// the target. Copied bytes are freed from the replacement as they go, so the disk needs room
// for one copy of the new bytes only.
int CByteFile::System::MoveIntoTarget(std::string& cause, bool diskFull) {
    System& s = *this;
    const int replacement = s.fd;
    s.fd = -1;
    const std::string replacementName = s.tempName;
    s.tempName.clear();
    Unregister(s.registered);
    s.way = Way::InPlace;
    int error = StartInPlace(cause, !diskFull && s.target.st_nlink == 1 && CanWriteFolder());
    std::vector<char> block(kBufferSize);
    for (off_t at = 0; error == 0;) {
        const ssize_t got = ::pread(replacement, block.data(), block.size(), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            error = got < 0 ? errno : 0;
            break;
        }
        for (ssize_t done = 0; done < got && error == 0;) {
            SaveStep();
            const ssize_t put = ::pwrite(s.fd, block.data() + done,
                                         static_cast<std::size_t>(got - done), at + done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                error = put < 0 ? errno : ENOSPC;
            else
                done += put;
        }
        if (diskFull)
            (void)::fallocate(replacement, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, got);
        at += got;
        if (error == 0 && ::lseek(s.fd, at, SEEK_SET) != at)
            error = errno;
    }
    if (error == 0 && !diskFull) {
        SaveStep();
        if (::fsync(s.fd) != 0)
            error = errno;
    }
    if (!replacementName.empty())
        ::unlinkat(s.dirFd, replacementName.c_str(), 0);
    ::close(replacement);
    return error;
}

std::size_t CByteFile::SystemRead(void* into, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(system_->fd, into, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            Fail("Reading", errno);
    }
}

// A large file's bytes go to the disk while the rest are still being made, so that the sync
// that ends the save waits for the last few megabytes only, not for all of them.
void CByteFile::System::StartWriteback(std::size_t written) {
    constexpr std::size_t kEvery = std::size_t{16} << 20;
    unstarted += written;
    if (unstarted < kEvery)
        return;
    unstarted = 0;
    // Only asks the system to start writing what is dirty: it waits for nothing and consumes
    // no error, so every failure of the disk is still the final sync's to report.
    (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

std::size_t CByteFile::SystemWrite(const void* from, std::size_t size) {
    for (;;) {
        SaveStep();
        // With SIGXFSZ ignored, a file-size limit shows here as EFBIG.
        const ssize_t put = ::write(system_->fd, from, size);
        if (put >= 0) {
            system_->StartWriteback(static_cast<std::size_t>(put));
            return static_cast<std::size_t>(put);
        }
        const int error = errno;
        if (DiskFull(error) && system_->way == System::Way::Replace && system_->targetExisted) {
            // No room for both copies: the rest goes into the target itself.
            std::string cause;
            if (system_->MoveIntoTarget(cause, true) == 0)
                continue;
        }
        if (error != EINTR)
            Fail("Writing", error);
    }
}

std::uint64_t CByteFile::SystemLength() const {
    struct stat st {};
    if (::fstat(system_->fd, &st) != 0)
        Fail("Seeking", errno);
    return static_cast<std::uint64_t>(st.st_size - system_->base);
}

void CByteFile::Flush() {
    if (!IsOpen() || mode_ != Mode::Write)
        return;
    try {
        FlushBuffer();
        if (FileFaults::Fires(FileFaults::Armed().failSync))
            Fail("Flushing", EIO);
        if (!unsynced_)
            return; // nothing new since the last sync
        SaveStep();
        if (::fsync(system_->fd) != 0)
            Fail("Flushing", errno);
        unsynced_ = false;
    } catch (const FileError&) {
        PutBackAfterFailure();
        throw;
    }
}

// An in-place rewrite that fails while it finishes puts the old bytes back at once, while the
// caller can still hear of it if even that fails (Discard then raises instead); the
// destructor, which would otherwise do it, has no one left to tell.
void CByteFile::PutBackAfterFailure() {
    if (system_->rewriting)
        Discard();
}

void CByteFile::Close() {
    if (!IsOpen())
        return;
    if (mode_ == Mode::Read) {
        const int fd = system_->fd;
        system_->fd = -1;
        if (system_->journal.fd == fd)
            system_->journal.fd = -1;
        open_ = false;
        // The descriptor, and the lock with it, is gone either way (an injected failure too,
        // or the file would stay locked for the rest of the run); report what the system said.
        const int closeError = ::close(fd) != 0 ? errno : 0;
        ReleaseSystem();
        const int error = FileFaults::Fires(FileFaults::Armed().failClose) ? EIO : closeError;
        if (error != 0)
            Fail("Closing", error);
        return;
    }

    // Writing: Discard (run by the destructor) cleans up whatever step below fails.
    Flush();
    System& s = *system_;
    try {
        if (FileFaults::Fires(FileFaults::Armed().failClose))
            Fail("Closing", EIO);
        if (FileFaults::Fires(FileFaults::Armed().failRename))
            Fail("Renaming", EIO);
        if (s.way == System::Way::Replace) {
            int error = s.PutInPlace();
            if (error != 0 && s.targetExisted && ReplacementImpossible(error)) {
                std::string cause;
                error = s.MoveIntoTarget(cause, false);
                if (error != 0)
                    Fail("Writing", error);
            } else if (error != 0) {
                Fail("Renaming", error);
            }
        }
    } catch (const FileError&) {
        PutBackAfterFailure();
        throw;
    }
    // The new bytes are on disk and in place: the save has happened. What follows only lets
    // go of the files; a late complaint of the system there changes nothing the user has.
    if (s.journal.fd >= 0) {
        // From here a signal only removes the journal: the new bytes are the file's.
        Register(s.registered, s.journal.dirFd, s.journal.name);
        s.rewriting = false;
        s.journal.Remove();
    }
    Unregister(s.registered);
    if (s.dirFd >= 0)
        ::fsync(s.dirFd); // makes the new name durable
    ReleaseSystem();
}

// Gives the complete replacement the target's name.
int CByteFile::System::PutInPlace() {
    System& s = *this;
    const char* targetName = s.name.c_str();
    if (s.unnamed) {
        (void)Lock(s.fd, LOCK_EX); // readers of the new name wait for Close
        const std::string source = ProcPathOf(s.fd);
        if (!s.targetExisted) {
            // Fails if another program created the file meanwhile; its file is not replaced.
            return LinkAt(AT_FDCWD, source.c_str(), s.dirFd, targetName, AT_SYMLINK_FOLLOW) == 0
                       ? 0
                       : errno;
        }
        // A name can only be given to a new entry, so the file gets a hidden one first and is
        // renamed over the target from there, a moment later.
        const CTidySignalsHeld held;
        for (int attempt = 0;; ++attempt) {
            s.tempName = TempPrefix(s.name) + RandomLetters();
            if (LinkAt(AT_FDCWD, source.c_str(), s.dirFd, s.tempName.c_str(), AT_SYMLINK_FOLLOW) ==
                0)
                break;
            const int error = errno;
            s.tempName.clear();
            if (error != EEXIST || attempt == 100)
                return error;
        }
        Register(s.registered, s.dirFd, s.tempName);
    }
    int result;
    if (s.targetExisted) {
        result = RenameAt(s.dirFd, s.tempName.c_str(), targetName, 0);
    } else {
        result = RenameAt(s.dirFd, s.tempName.c_str(), targetName, RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // No such rename on this file system: a link fails the same way if the name is taken.
            result = LinkAt(s.dirFd, s.tempName.c_str(), s.dirFd, targetName, 0);
            if (result == 0) {
                SaveStep();
                ::unlinkat(s.dirFd, s.tempName.c_str(), 0);
            } else if (ReplacementImpossible(errno)) {
                // Nor links (FAT): the name is ours (HoldTarget), so a plain rename serves,
                // unless another program took it meanwhile.
                struct stat st {};
                if (::fstatat(s.dirFd, targetName, &st, AT_SYMLINK_NOFOLLOW) == 0)
                    return EEXIST;
                result = RenameAt(s.dirFd, s.tempName.c_str(), targetName, 0);
            }
        }
    }
    if (result != 0)
        return errno;
    s.tempName.clear();
    return 0;
}

void CByteFile::Discard() {
    System& s = *system_;
    int restoreError = 0;
    if (s.journal.fd >= 0 && mode_ == Mode::Write) {
        if (s.rewriting)
            restoreError = FileFaults::Fires(FileFaults::Armed().failRestore)
                               ? EIO
                               : PutBack(s.fd, s.journal.fd);
        if (restoreError == 0)
            s.journal.Remove();
    }
    if (!s.tempName.empty() && s.dirFd >= 0) {
        ::unlinkat(s.dirFd, s.tempName.c_str(), 0);
        s.tempName.clear();
    }
    Unregister(s.registered);
    std::string journalPath;
    if (restoreError != 0)
        journalPath = s.journal.path;
    ReleaseSystem();
    bufferPos_ = bufferEnd_ = 0;
    if (restoreError != 0)
        throw FileError("Restoring the old content from " + journalPath, restoreError, path_);
}

void CByteFile::ReleaseSystem() {
    System& s = *system_;
    if (s.fd == s.holdFd || s.fd == s.journal.fd)
        s.fd = -1; // the same descriptor
    CloseQuietly(s.fd);
    CloseQuietly(s.holdFd);
    CloseQuietly(s.nameHoldFd);
    s.journal.Close();
    CloseQuietly(s.dirFd);
    s.unnamed = false;
    s.rewriting = false;
    s.base = 0;
    open_ = false;
}

const int SystemErrorNumber::kNotOpen = EBADF;
const int SystemErrorNumber::kReadFault = EIO;
const int SystemErrorNumber::kWriteFault = EIO;
const int SystemErrorNumber::kDiskFull = ENOSPC;

std::string SystemErrorText(int errorNumber) {
    return std::strerror(errorNumber);
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> FileNamesIn(const std::string& folder) {
    std::vector<std::string> names;
    const int folderFd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return names;
    DIR* dir = ::fdopendir(folderFd);
    if (dir == nullptr) {
        ::close(folderFd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st {};
        if (::fstatat(folderFd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

bool RemoveFile(const std::string& path, std::string& cause) {
    if (::unlink(path.c_str()) == 0)
        return true;
    cause = SystemErrorText(errno);
    return false;
}

bool MakeFolders(const std::string& path, std::string& cause) {
    // Each folder from the top down; one that is there already is no failure.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string folder = path.substr(0, end);
        struct stat st {};
        if (!folder.empty() && ::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            cause = SystemErrorText(errno);
            return false;
        }
        if (!folder.empty() && (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
            cause = SystemErrorText(ENOTDIR);
            return false;
        }
        if (end == std::string::npos)
            return true;
    }
}

std::string WrittenPath(const std::string& path) {
    std::string target;
    return FollowLinks(path, target) == 0 ? target : path;
}
