#include "RollbackJournal.h"

#include "ByteFile.h"
#include "TidySignals.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kNameMax = 255;
constexpr char kMagic[8] = {'R', 'B', 'K', '-', 'O', 'L', 'D', '\1'};
constexpr char kBesideMark[] = ".rb-old";
constexpr std::size_t kBlock = 1 << 16;

struct Header {
    char magic[8];
    std::uint64_t device, inode;
    std::int64_t bornSeconds;
    std::uint64_t bornNanoseconds;
    std::uint64_t length, checksum;
    std::uint64_t reserved;
};
static_assert(sizeof(Header) == kJournalHeaderSize);

// FNV-1a over 8-byte words, the tail byte by byte. Blocks are read whole (see ReadBlock), so
// the writer and the checker split the bytes the same way.
struct Checksum {
    std::uint64_t value = 0xcbf29ce484222325ull;
    void Add(const char* bytes, std::size_t size) {
        constexpr std::uint64_t kPrime = 0x100000001b3ull;
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            value = (value ^ word) * kPrime;
            value ^= value >> 32;
        }
        for (; i < size; ++i)
            value = (value ^ static_cast<unsigned char>(bytes[i])) * kPrime;
    }
};

// As many bytes as there are at `offset`, up to `size`: fewer only at the end. -1 on failure.
ssize_t ReadBlock(int fd, char* into, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(fd, into + done, size - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// 0 or the error number; a write that takes nothing is a full disk.
int WriteBlock(int fd, const char* from, std::size_t size, off_t offset) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t put =
            ::pwrite(fd, from + done, size - done, offset + static_cast<off_t>(done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return put < 0 ? errno : ENOSPC;
        done += static_cast<std::size_t>(put);
    }
    return 0;
}

std::string StateName(const FileIdentity& identity) {
    char text[64];
    std::snprintf(text, sizeof text, "%llx-%llx.rb-old",
                  static_cast<unsigned long long>(identity.device),
                  static_cast<unsigned long long>(identity.inode));
    return text;
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

// Where a journal may be: its folder (opened), its name there, and the folder as shown.
struct Place {
    int dirFd = -1;
    bool ownsDir = false;
    std::string name;
    std::string folder;
};

Place Beside(const JournalTarget& t) {
    return {t.dirFd, false, JournalNameBeside(t.name), t.folder};
}

Place InStateFolder(const JournalTarget& t, bool create) {
    Place p;
    p.folder = StateFolder(create);
    if (p.folder.empty())
        return p;
    p.dirFd = ::open(p.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    p.ownsDir = p.dirFd >= 0;
    p.name = StateName(t.identity);
    return p;
}

void Let(Place& p) {
    if (p.ownsDir && p.dirFd >= 0)
        ::close(p.dirFd);
    p.dirFd = -1;
    p.ownsDir = false;
}

std::string Shown(const Place& p) {
    return p.folder + (p.folder.ends_with('/') ? "" : "/") + p.name;
}

// The journal open as `fd` at `p`; it takes over the folder's descriptor.
Journal JournalAt(const Place& p, int fd) {
    Journal j;
    j.fd = fd;
    j.dirFd = p.dirFd;
    j.ownsDir = p.ownsDir;
    j.name = p.name;
    j.path = Shown(p);
    return j;
}

// Fills a journal just created at `p` as `fd`; 0 or the error number.
int Fill(int fd, const JournalTarget& t, const Place& p) {
    std::vector<char> block(kBlock);
    Checksum sum;
    off_t length = 0;
    for (;;) {
        const ssize_t got = ReadBlock(t.fd, block.data(), block.size(), length);
        if (got < 0)
            return errno;
        if (got == 0)
            break;
        SaveStep();
        if (const int error = WriteBlock(fd, block.data(), static_cast<std::size_t>(got),
                                         kJournalHeaderSize + length))
            return error;
        sum.Add(block.data(), static_cast<std::size_t>(got));
        length += got;
    }
    Header h{};
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.device = t.identity.device;
    h.inode = t.identity.inode;
    h.bornSeconds = t.identity.bornSeconds;
    h.bornNanoseconds = t.identity.bornNanoseconds;
    h.length = static_cast<std::uint64_t>(length);
    h.checksum = sum.value;
    SaveStep();
    if (const int error = WriteBlock(fd, reinterpret_cast<const char*>(&h), sizeof h, 0))
        return error;
    SaveStep();
    if (::fsync(fd) != 0)
        return errno;
    SaveStep();
    if (::fsync(p.dirFd) != 0 && errno != EINVAL && errno != EROFS)
        return errno;
    return 0;
}

enum class Verdict { Good, Incomplete, NotOfThisFile, Damaged };

Verdict Check(int fd, const JournalTarget& t) {
    Header h{};
    struct stat st {};
    if (ReadBlock(fd, reinterpret_cast<char*>(&h), sizeof h, 0) != sizeof h ||
        std::memcmp(h.magic, kMagic, sizeof kMagic) != 0)
        return Verdict::Incomplete;
    const FileIdentity of{h.device, h.inode, h.bornSeconds,
                          static_cast<std::uint32_t>(h.bornNanoseconds)};
    if (!(of == t.identity))
        return Verdict::NotOfThisFile;
    if (::fstat(fd, &st) != 0 ||
        static_cast<std::uint64_t>(st.st_size) != kJournalHeaderSize + h.length)
        return Verdict::Damaged;
    std::vector<char> block(kBlock);
    Checksum sum;
    for (off_t at = 0;;) {
        const ssize_t got = ReadBlock(fd, block.data(), block.size(), kJournalHeaderSize + at);
        if (got < 0)
            return Verdict::Damaged;
        if (got == 0)
            break;
        sum.Add(block.data(), static_cast<std::size_t>(got));
        at += got;
    }
    return sum.value == h.checksum ? Verdict::Good : Verdict::Damaged;
}

} // namespace

int IdentityOf(int fd, FileIdentity& out, struct stat* status) {
    struct statx sx {};
    const unsigned wanted =
        status != nullptr ? STATX_BASIC_STATS | STATX_BTIME : STATX_INO | STATX_BTIME;
    if (::statx(fd, "", AT_EMPTY_PATH, wanted, &sx) != 0)
        return errno;
    if (status != nullptr) {
        struct stat& st = *status;
        st = {};
        st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        st.st_ino = sx.stx_ino;
        st.st_mode = sx.stx_mode;
        st.st_nlink = sx.stx_nlink;
        st.st_uid = sx.stx_uid;
        st.st_gid = sx.stx_gid;
        st.st_rdev = makedev(sx.stx_rdev_major, sx.stx_rdev_minor);
        st.st_size = static_cast<off_t>(sx.stx_size);
        st.st_blksize = static_cast<blksize_t>(sx.stx_blksize);
        st.st_blocks = static_cast<blkcnt_t>(sx.stx_blocks);
        st.st_atim = {sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec};
        st.st_mtim = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
        st.st_ctim = {sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec};
    }
    out.device = (static_cast<std::uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    out.inode = sx.stx_ino;
    const bool born = (sx.stx_mask & STATX_BTIME) != 0;
    out.bornSeconds = born ? sx.stx_btime.tv_sec : 0;
    out.bornNanoseconds = born ? sx.stx_btime.tv_nsec : 0;
    return 0;
}

namespace {

// Whether `signalNumber` waits for this thread: sent to it alone, or sent to the process with
// no other thread to take it. Read from /proc, as only the test hook below needs it.
bool WaitsForThisThread(int signalNumber) {
    const int fd = ::open("/proc/thread-self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    char text[8192];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return true;
    text[got] = '\0';
    const auto field = [&text](const char* name, int base) {
        const char* at = std::strstr(text, name);
        return at == nullptr ? 0ull : std::strtoull(at + std::strlen(name), nullptr, base);
    };
    const unsigned long long bit = 1ull << (signalNumber - 1);
    return (field("\nSigPnd:", 16) & bit) != 0 ||
           (field("\nThreads:", 10) == 1 && (field("\nShdPnd:", 16) & bit) != 0);
}

} // namespace

void SaveStep() {
    FileFaults& faults = FileFaults::Armed();
    if (!FileFaults::FiresAtCall(faults.killAtStep))
        return;
    const int signalNumber = faults.killSignal != 0 ? faults.killSignal : SIGKILL;
    // Sent to the process, as from outside, so that where this thread holds it another thread
    // may take it. The step goes on only once the signal waits for this thread (held here, or
    // passed on to it); else it has ended the process.
    ::kill(::getpid(), signalNumber);
    while (!WaitsForThisThread(signalNumber))
        ::sched_yield();
}

std::string StateFolder(bool create) {
    // Made in one piece: every file opened asks for it.
    constexpr char kHomeState[] = "/.local/state", kOwn[] = "/ratiobooks";
    std::string folder;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
        folder.reserve(std::strlen(state) + sizeof kOwn);
        folder = state;
    } else {
        folder = HomeFolder();
        if (folder.empty())
            return {};
        folder.reserve(folder.size() + sizeof kHomeState + sizeof kOwn);
        folder += kHomeState;
    }
    folder += kOwn;
    if (create) {
        // Each missing level, private as the user's own folders are.
        for (std::size_t slash = 1; slash != std::string::npos;) {
            slash = folder.find('/', slash + 1);
            const std::string level = folder.substr(0, slash);
            if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST)
                return {};
        }
    }
    return folder;
}

std::string HiddenName(const std::string& name, const char* mark, std::size_t room) {
    const std::size_t markLength = std::strlen(mark);
    std::string hidden = "." + name + mark;
    if (hidden.size() + room <= kNameMax)
        return hidden;
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (unsigned char c : name)
        hash = (hash ^ c) * 16777619u;
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", hash);
    const std::size_t keep = kNameMax - room - markLength - 8 - 2;
    // Appended piece by piece: GCC 12 at -O3 takes "." + std::string for an overlapping copy
    // (-Wrestrict) when `keep` may wrap.
    std::string shortened = ".";
    shortened.append(name, 0, keep);
    shortened += '~';
    shortened += hex;
    shortened += mark;
    return shortened;
}

void Journal::Close() {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    if (ownsDir && dirFd >= 0)
        ::close(dirFd);
    dirFd = -1;
    ownsDir = false;
}

int Journal::Remove() {
    SaveStep();
    if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT)
        return errno;
    if (::fsync(dirFd) != 0 && errno != EINVAL && errno != EROFS)
        return errno;
    return 0;
}

int WriteJournal(const JournalTarget& t, bool besideFirst, Journal& out,
                 void (*onCreated)(const Journal&, void*), void* context, std::string& place) {
    int error = ENOENT;
    // The refusal to tell of: a folder we may not write is expected, a full one is not.
    const auto note = [&](int e, const std::string& folder) {
        if (place.empty() || (e != EACCES && e != EROFS && e != EPERM)) {
            error = e;
            place = folder;
        }
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
        Place p = (attempt == 0) == besideFirst ? Beside(t) : InStateFolder(t, true);
        if (p.dirFd < 0) {
            if (!p.folder.empty())
                note(errno, p.folder);
            continue;
        }
        int fd = -1;
        int openError = 0;
        {
            const CTidySignalsHeld held;
            fd = ::openat(p.dirFd, p.name.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            openError = errno;
            if (fd >= 0) {
                SaveStep(); // a stop here is a signal before the new journal is noted
                out = JournalAt(p, fd);
                if (onCreated != nullptr)
                    onCreated(out, context);
            }
        }
        if (fd < 0) {
            note(openError, p.folder);
            Let(p);
            continue;
        }
        const int filled = Fill(fd, t, p);
        if (filled == 0)
            return 0;
        note(filled, p.folder);
        ::unlinkat(out.dirFd, out.name.c_str(), 0);
        out.Close();
        out = Journal{};
    }
    return error;
}

std::string JournalNameBeside(const std::string& name) {
    return HiddenName(name, kBesideMark);
}

int FindJournal(const JournalTarget& t, Journal& out, bool lookBeside) {
    for (int attempt = lookBeside ? 0 : 1; attempt < 2; ++attempt) {
        Place p = attempt == 0 ? Beside(t) : InStateFolder(t, false);
        if (p.dirFd < 0)
            continue;
        const int fd = ::openat(p.dirFd, p.name.c_str(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat st {};
        // Only a journal of ours, of the file's owner or of root may give the file its bytes.
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
            (st.st_uid != ::geteuid() && st.st_uid != t.owner && st.st_uid != 0)) {
            if (fd >= 0)
                ::close(fd);
            Let(p);
            continue;
        }
        const Verdict verdict = Check(fd, t);
        if (verdict == Verdict::Incomplete || verdict == Verdict::NotOfThisFile) {
            // The file was never touched, or is another file now: the copy is of no use.
            ::unlinkat(p.dirFd, p.name.c_str(), 0);
            ::close(fd);
            Let(p);
            continue;
        }
        out = JournalAt(p, fd);
        return verdict == Verdict::Good ? 0 : EBADMSG;
    }
    return 0;
}

int PutBack(int targetFd, int journalFd) {
    char block[16384];
    off_t length = 0;
    for (;;) {
        const ssize_t got = ReadBlock(journalFd, block, sizeof block, kJournalHeaderSize + length);
        if (got < 0)
            return errno;
        if (got == 0)
            break;
        if (const int error = WriteBlock(targetFd, block, static_cast<std::size_t>(got), length))
            return error;
        length += got;
    }
    if (::ftruncate(targetFd, length) != 0 || ::fsync(targetFd) != 0)
        return errno;
    return 0;
}
