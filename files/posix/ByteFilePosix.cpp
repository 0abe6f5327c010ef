// The file layer on POSIX systems.
//
// Writing puts the user's old file at risk at no moment:
//  - Replacing (the usual way): the new bytes go to an unnamed temporary file in the target's
//    folder (O_TMPFILE), which is given a name only once it is complete and on disk, so a kill
//    at any moment leaves nothing behind. Where the file system offers no unnamed files, they
//    go to a hidden file beside the target instead; SIGINT, SIGTERM and SIGHUP remove it, and
//    the next save of the same target removes what a harder kill left.
//  - In place, where a replacement cannot take the target's place (the folder is not writable,
//    or the target has other hard links, which a rename would split off): a complete copy of
//    the old bytes is kept in the temporary folder until the new ones are on disk, and is put
//    back if anything fails, a signal included.
// SIGXFSZ is ignored, so that a file-size limit fails the write (EFBIG) instead of killing us.

#include "ByteFile.h"
#include "SystemError.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <new>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kBufferSize = CByteFile::kBufferSize;
// A small file gets a buffer of its size; a write starts small and grows to the full size as
// the bytes come. Most files this tool reads are small, and clearing 64 KB for each costs more
// than reading them.
constexpr std::size_t kSmallestBuffer = 4096;

std::size_t ReadBufferFor(const struct stat& st) {
    const auto size = static_cast<std::uint64_t>(st.st_size) + 1; // and the read that finds the end
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(size, kSmallestBuffer, kBufferSize));
}
constexpr int kMaxLinkHops = 40; // the system's own limit when it follows links in a path
constexpr std::size_t kNameMax = 255;
constexpr char kNotRegular[] = "Not a regular file";
constexpr char kHeld[] = "Another program holds the file";

// ---- paths and names ----

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path finally names, symbolic links followed; it need not exist yet (a dangling
// link names the file to create). ELOOP for a loop, or a chain longer than the system follows.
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
        std::string text(PATH_MAX, '\0');
        const ssize_t n = ::readlink(current.c_str(), text.data(), text.size());
        if (n < 0)
            return errno;
        if (static_cast<std::size_t>(n) >= text.size())
            return ENAMETOOLONG;
        text.resize(static_cast<std::size_t>(n));
        current = text.front() == '/' ? text : DirectoryOf(current) + "/" + text;
    }
    return ELOOP;
}

// The temporary files of one target: a hidden name made of the target's, a mark, and six
// random letters or digits. A target name too long to take the mark keeps its first bytes and
// a hash of the whole name, so the temporary name is still legal and still its own.
constexpr char kTempMark[] = ".rb-tmp-";
constexpr std::size_t kTempRandom = 6;

std::string TempPrefix(const std::string& name) {
    std::string prefix = "." + name + kTempMark;
    if (prefix.size() + kTempRandom <= kNameMax)
        return prefix;
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (unsigned char c : name)
        hash = (hash ^ c) * 16777619u;
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", hash);
    const std::size_t keep = kNameMax - kTempRandom - (sizeof kTempMark - 1) - 8 - 2;
    return "." + name.substr(0, keep) + "~" + hex + kTempMark;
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
    if (length != prefix.size() + kTempRandom || std::memcmp(entry, prefix.data(), prefix.size()))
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
void RemoveStaleTemporaries(int dirFd, const std::string& name) {
    const std::string prefix = TempPrefix(name);
    const int scanFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (scanFd < 0)
        return;
    DIR* dir = ::fdopendir(scanFd);
    if (dir == nullptr) {
        ::close(scanFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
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
    ::closedir(dir);
}

// ---- what a signal must tidy ----
//
// An unfinished write that would leave something behind is registered here: a hidden
// temporary file (its folder and name), or an in-place rewrite (the target and the copy of its
// old bytes). SIGINT, SIGTERM and SIGHUP remove the one and put the other back, then end the
// program as the signal would have. The handler uses only async-signal-safe calls.

struct Unfinished {
    std::atomic<int> state{0}; // kFree, kFilling, kArmed
    int dirFd = -1;
    char name[kNameMax + 1] = {};
    int targetFd = -1; // in place: the target and the copy of its old bytes
    int backupFd = -1;
    char backupPath[PATH_MAX] = {};
};
constexpr int kFree = 0, kFilling = 1, kArmed = 2;
Unfinished g_unfinished[16];

constexpr int kTidySignals[] = {SIGINT, SIGTERM, SIGHUP};

// Copies every byte of `fromFd` to the same offsets of `toFd`, from the start, and gives in
// `length` how many there were; 0 or the error number. Only calls a signal handler may make,
// since the tidy-up after a signal puts old bytes back with it.
int CopyFromStart(int fromFd, int toFd, off_t& length) {
    char block[16384];
    length = 0;
    for (;;) {
        const ssize_t got = ::pread(fromFd, block, sizeof block, length);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return 0;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put =
                ::pwrite(toFd, block + done, static_cast<std::size_t>(got - done), length + done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return put < 0 ? errno : ENOSPC;
            done += put;
        }
        length += got;
    }
}

// Copies the old bytes back over the target and syncs it; 0 or the error number.
int PutBack(int targetFd, int backupFd) {
    off_t length = 0;
    if (const int error = CopyFromStart(backupFd, targetFd, length))
        return error;
    if (::ftruncate(targetFd, length) != 0 || ::fsync(targetFd) != 0)
        return errno;
    return 0;
}

void TidyOnSignal(int signalNumber) {
    const int savedErrno = errno;
    for (Unfinished& u : g_unfinished) {
        if (u.state.load() != kArmed)
            continue;
        if (u.backupFd >= 0) {
            if (PutBack(u.targetFd, u.backupFd) == 0)
                ::unlink(u.backupPath);
        } else {
            ::unlinkat(u.dirFd, u.name, 0);
        }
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

Unfinished* Claim() {
    for (Unfinished& u : g_unfinished) {
        int expected = kFree;
        if (u.state.compare_exchange_strong(expected, kFilling)) {
            u.dirFd = u.targetFd = u.backupFd = -1;
            u.name[0] = u.backupPath[0] = '\0';
            return &u;
        }
    }
    return nullptr; // more unfinished writes than slots: the next save tidies what is left
}

Unfinished* RegisterTemporary(int dirFd, const std::string& name) {
    Unfinished* u = Claim();
    if (u != nullptr) {
        u->dirFd = dirFd;
        std::memcpy(u->name, name.c_str(), name.size() + 1);
        u->state.store(kArmed);
    }
    return u;
}

Unfinished* RegisterInPlace(int targetFd, int backupFd, const std::string& backupPath) {
    Unfinished* u = Claim();
    if (u != nullptr) {
        u->targetFd = targetFd;
        u->backupFd = backupFd;
        std::snprintf(u->backupPath, sizeof u->backupPath, "%s", backupPath.c_str());
        u->state.store(kArmed);
    }
    return u;
}

void Unregister(Unfinished*& u) {
    if (u != nullptr)
        u->state.store(kFree);
    u = nullptr;
}

// ---- small helpers ----

bool LockExclusive(int fd) {
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

void CloseQuietly(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool SetBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Unnamed files are named through /proc; without it they could never be put in place.
bool CanNameUnnamedFiles() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

std::string ProcPathOf(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace

// ---- CByteFile ----

struct CByteFile::System {
    enum class Way { Replace, InPlace };

    int fd = -1; // the file read, or the file the new bytes go to
    // Writing:
    Way way = Way::Replace;
    int dirFd = -1;           // the target's folder
    std::string name;         // the target's name in it, links followed
    int holdFd = -1;          // the existing target, locked (in place also the file written)
    bool holdsFolder = false; // a new target: the folder is locked instead (see HoldTarget)
    bool targetExisted = false;
    struct stat target {};
    bool unnamed = false;   // the replacement is an unnamed file
    std::string tempName;   // the replacement's hidden name, while it has one
    std::string backupPath; // in place: the copy of the old bytes
    int backupFd = -1;
    bool rewriting = false; // in place: the target no longer holds its old bytes
    Unfinished* registered = nullptr;

    // Each gives 0 or the system's error number (and `cause` where the system has no words).
    int OpenForWriting(const std::string& path, std::string& cause);
    int HoldTarget(std::string& cause);
    bool CanReplaceIn(const struct stat& file) const;
    int StartInPlace();
    int PutInPlace();
};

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
        // Without blocking, so that a pipe with no writer or a device does not hang us; what is
        // not a regular file is refused before a byte is read.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return RefuseOpen(errno);
        struct stat st {};
        int error = 0;
        const char* cause = "";
        if (::fstat(fd, &st) != 0) {
            error = errno;
        } else if (S_ISDIR(st.st_mode)) {
            error = EISDIR;
        } else if (!S_ISREG(st.st_mode)) {
            error = EINVAL;
            cause = kNotRegular;
        } else if (!SetBlocking(fd)) {
            error = errno;
        } else if (!LockExclusive(fd)) {
            error = errno;
            if (error == EWOULDBLOCK)
                cause = kHeld;
        }
        if (error != 0) {
            ::close(fd);
            return RefuseOpen(error, cause);
        }
        system_->fd = fd; // first, so that the destructor closes it if the buffer fails
        open_ = true;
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

int CByteFile::System::OpenForWriting(const std::string& path, std::string& cause) {
    System& s = *this;
    std::string target;
    if (const int error = FollowLinks(path, target))
        return error;
    s.name = NameOf(target);
    if (s.name.empty() || s.name == "." || s.name == "..")
        return EISDIR;
    const std::string folder = DirectoryOf(target);
    s.dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (s.dirFd < 0 && errno == EACCES) // a folder we may search but not list
        s.dirFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (s.dirFd < 0)
        return errno;

    if (const int error = HoldTarget(cause))
        return error;

    if (s.way == System::Way::InPlace)
        return StartInPlace();

    RemoveStaleTemporaries(s.dirFd, s.name);
    // A new file gets what any new file gets (the umask and a default ACL apply to the mode
    // asked for here); a replacement starts private and takes the target's rights below.
    const mode_t mode = s.targetExisted ? 0600 : 0666;
    if (!FileFaults::Armed().noUnnamedTemporary && CanNameUnnamedFiles()) {
        s.fd = ::openat(s.dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (s.fd >= 0)
            s.unnamed = true;
        else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return errno;
    }
    if (s.fd < 0) {
        for (int attempt = 0; s.fd < 0; ++attempt) {
            s.tempName = TempPrefix(s.name) + RandomLetters();
            s.fd =
                ::openat(s.dirFd, s.tempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (s.fd < 0 && (errno != EEXIST || attempt == 100)) {
                const int error = errno;
                s.tempName.clear();
                return error;
            }
        }
        // Registered only once it is ours: a signal just before leaves a file that the next
        // save removes, which is better than removing a file of that name that is not ours.
        s.registered = RegisterTemporary(s.dirFd, s.tempName);
        LockExclusive(s.fd); // tells the next save's tidying that a writer is alive
    }
    if (s.targetExisted) {
        // The group first: a member of the target's group may keep it even where only the
        // owner (or root) may keep the owner. Either may fail; the file is then ours, as any
        // file we create. The rights come last, since a change of owner clears set-id bits.
        (void)!::fchown(s.fd, static_cast<uid_t>(-1), s.target.st_gid);
        (void)!::fchown(s.fd, s.target.st_uid, static_cast<gid_t>(-1));
        if (::fchmod(s.fd, s.target.st_mode & 07777) != 0)
            return errno;
    }
    return 0;
}

// Holds the target against every other writer (and reader) of ours from now until Close.
//
// An existing target is locked itself, which is what readers test too; the lock is checked to
// be on the file the name still gives, since a replacement may have taken the name in between.
// A target that does not exist yet has nothing to lock, and a placeholder of its name would be
// left behind by a kill. So the folder is locked instead: a second writer of a new file in the
// same folder is refused (also one of another new name, which is rare and loses nothing), and
// the lock goes with the process however it ends. Once the new file is in place it is locked
// by its name as any file.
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
            const bool inPlace = st.st_nlink > 1 || !CanReplaceIn(st);
            const int fd = ::openat(s.dirFd, s.name.c_str(),
                                    (inPlace ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOFOLLOW |
                                        O_NOCTTY | O_CLOEXEC);
            if (fd < 0) {
                if (errno == ENOENT || errno == ELOOP)
                    continue; // replaced meanwhile: look again
                return errno;
            }
            if (!LockExclusive(fd)) {
                const int error = errno;
                ::close(fd);
                if (error == EWOULDBLOCK)
                    cause = kHeld;
                return error;
            }
            struct stat held {
            }, now{};
            if (::fstat(fd, &held) != 0 || !SetBlocking(fd) ||
                ::fstatat(s.dirFd, s.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
                now.st_ino != held.st_ino || now.st_dev != held.st_dev) {
                ::close(fd);
                continue;
            }
            s.holdFd = fd;
            s.targetExisted = true;
            s.target = held;
            s.way = inPlace ? System::Way::InPlace : System::Way::Replace;
            return 0;
        }
        if (errno != ENOENT)
            return errno;
        if (LockExclusive(s.dirFd)) {
            s.holdsFolder = true;
        } else if (errno == EWOULDBLOCK) {
            cause = kHeld;
            return EWOULDBLOCK;
        } // else the folder cannot be locked at all (a file system without locks): go on
        if (::fstatat(s.dirFd, s.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
            s.way = System::Way::Replace;
            return 0;
        }
        // Created meanwhile: hold it as an existing file.
        if (s.holdsFolder)
            ::flock(s.dirFd, LOCK_UN);
        s.holdsFolder = false;
    }
    return EAGAIN;
}

// Whether a new file may take the target's place in its folder: the folder must be writable,
// and in a sticky folder (as /tmp) only the owner of the file or of the folder may rename it.
bool CByteFile::System::CanReplaceIn(const struct stat& file) const {
    const System& s = *this;
    if (::faccessat(s.dirFd, ".", W_OK, AT_EACCESS) != 0)
        return false;
    struct stat folder {};
    if (::fstat(s.dirFd, &folder) != 0)
        return false;
    const uid_t me = ::geteuid();
    return (folder.st_mode & S_ISVTX) == 0 || me == 0 || file.st_uid == me || folder.st_uid == me;
}

// In place: a complete, synced copy of the old bytes goes to the temporary folder first; only
// then is the target emptied for the new bytes.
int CByteFile::System::StartInPlace() {
    System& s = *this;
    std::error_code ec;
    const std::string tempFolder = std::filesystem::temp_directory_path(ec).string();
    s.backupPath = (ec ? std::string("/tmp") : tempFolder) + "/ratiobooks-old-" +
                   s.name.substr(0, 100) + "-XXXXXX";
    s.backupFd = ::mkostemp(s.backupPath.data(), O_CLOEXEC);
    if (s.backupFd < 0) {
        s.backupPath.clear();
        return errno;
    }
    off_t length = 0;
    if (const int error = CopyFromStart(s.holdFd, s.backupFd, length))
        return error;
    if (::fsync(s.backupFd) != 0)
        return errno;
    s.registered = RegisterInPlace(s.holdFd, s.backupFd, s.backupPath);
    s.fd = s.holdFd;
    s.rewriting = true;
    if (::ftruncate(s.fd, 0) != 0 || ::lseek(s.fd, 0, SEEK_SET) != 0)
        return errno; // Discard puts the old bytes back
    return 0;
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

std::size_t CByteFile::SystemWrite(const void* from, std::size_t size) {
    for (;;) {
        // With SIGXFSZ ignored, a file-size limit shows here as EFBIG.
        const ssize_t put = ::write(system_->fd, from, size);
        if (put >= 0)
            return static_cast<std::size_t>(put);
        if (errno != EINTR)
            Fail("Writing", errno);
    }
}

std::uint64_t CByteFile::SystemLength() const {
    struct stat st {};
    if (::fstat(system_->fd, &st) != 0)
        Fail("Seeking", errno);
    return static_cast<std::uint64_t>(st.st_size);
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
        open_ = false;
        // The descriptor, and the lock with it, is gone either way (an injected failure too,
        // or the file would stay locked for the rest of the run); report what the system said.
        const int closeError = ::close(fd) != 0 ? errno : 0;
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
            if (const int error = s.PutInPlace())
                Fail("Renaming", error);
        }
    } catch (const FileError&) {
        PutBackAfterFailure();
        throw;
    }
    // The new bytes are on disk and in place: the save has happened. What follows only lets
    // go of the files; a late complaint of the system there changes nothing the user has.
    Unregister(s.registered);
    if (s.backupFd >= 0) {
        ::unlink(s.backupPath.c_str());
        CloseQuietly(s.backupFd);
    }
    if (s.dirFd >= 0)
        ::fsync(s.dirFd); // makes the new name durable
    ReleaseSystem();
}

// Gives the complete replacement the target's name.
int CByteFile::System::PutInPlace() {
    System& s = *this;
    const char* target = s.name.c_str();
    if (s.unnamed) {
        const std::string source = ProcPathOf(s.fd);
        if (!s.targetExisted) {
            // Fails if another program created the file meanwhile; its file is not replaced.
            return ::linkat(AT_FDCWD, source.c_str(), s.dirFd, target, AT_SYMLINK_FOLLOW) == 0
                       ? 0
                       : errno;
        }
        // A name can only be given to a new entry, so the file gets a hidden one first and is
        // renamed over the target from there, a moment later.
        for (int attempt = 0;; ++attempt) {
            s.tempName = TempPrefix(s.name) + RandomLetters();
            if (::linkat(AT_FDCWD, source.c_str(), s.dirFd, s.tempName.c_str(),
                         AT_SYMLINK_FOLLOW) == 0)
                break;
            const int error = errno;
            s.tempName.clear();
            if (error != EEXIST || attempt == 100)
                return error;
        }
        s.registered = RegisterTemporary(s.dirFd, s.tempName);
    }
    int result;
    if (s.targetExisted) {
        result = ::renameat(s.dirFd, s.tempName.c_str(), s.dirFd, target);
    } else {
        result = ::renameat2(s.dirFd, s.tempName.c_str(), s.dirFd, target, RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // No such rename on this file system: a link fails the same way if the name is taken.
            result = ::linkat(s.dirFd, s.tempName.c_str(), s.dirFd, target, 0);
            if (result == 0)
                ::unlinkat(s.dirFd, s.tempName.c_str(), 0);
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
    if (s.backupFd >= 0) {
        if (s.rewriting)
            restoreError = FileFaults::Fires(FileFaults::Armed().failRestore)
                               ? EIO
                               : PutBack(s.fd, s.backupFd);
        if (restoreError == 0)
            ::unlink(s.backupPath.c_str());
    }
    if (!s.tempName.empty() && s.dirFd >= 0) {
        ::unlinkat(s.dirFd, s.tempName.c_str(), 0);
        s.tempName.clear();
    }
    Unregister(s.registered);
    std::string backupPath;
    if (restoreError != 0)
        backupPath.swap(s.backupPath);
    ReleaseSystem();
    bufferPos_ = bufferEnd_ = 0;
    if (restoreError != 0)
        throw FileError("Restoring the old content from " + backupPath, restoreError, path_);
}

void CByteFile::ReleaseSystem() {
    System& s = *system_;
    if (s.fd == s.holdFd)
        s.fd = -1; // in place: the same descriptor
    CloseQuietly(s.fd);
    CloseQuietly(s.holdFd);
    CloseQuietly(s.backupFd);
    CloseQuietly(s.dirFd); // lets go of a held folder too
    s.holdsFolder = false;
    s.unnamed = false;
    s.rewriting = false;
    s.backupPath.clear();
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

std::string WrittenPath(const std::string& path) {
    std::string target;
    return FollowLinks(path, target) == 0 ? target : path;
}
