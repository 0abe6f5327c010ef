// The peers' traces on POSIX systems: aMule's lock, and no named mutexes at all.

#include "PeerAwareness.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace PeerSystem {

namespace {

// Whether the kernel's list of locks names a write lock on this device and inode; none when
// the list cannot be read. Its lines read "1: POSIX  ADVISORY  WRITE 4711 08:01:1234 0 EOF"
// (device numbers in hexadecimal, the inode in decimal); a waiting request's line has "->"
// after its number and holds nothing.
std::optional<bool> ListedWriteLock(const std::string& locksTable, const struct stat& file) {
    std::ifstream table(locksTable);
    if (!table)
        return std::nullopt;
    char device[64];
    std::snprintf(device, sizeof device, "%02x:%02x:%llu", ::major(file.st_dev),
                  ::minor(file.st_dev), static_cast<unsigned long long>(file.st_ino));
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, where;
        fields >> number >> kind;
        if (kind == "->")
            continue;
        fields >> mode >> access >> pid >> where;
        // aMule's checker takes an fcntl lock (POSIX); one taken by file description is
        // listed as OFDLCK.
        if ((kind == "POSIX" || kind == "OFDLCK") && access == "WRITE" && where == device)
            return true;
    }
    return table.eof() ? std::optional(false) : std::nullopt;
}

} // namespace

LockState FileWriteLock(const std::string& path, const std::string& locksTable) {
    // Only asks: taking a lock to see whether it can be had would, once released, also drop
    // every other lock this process holds on the file. F_GETLK needs no write access, so the
    // file is opened for reading only, and never created.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // A lock file of another user (aMule makes it readable by its owner alone): the
        // kernel's list of locks still tells.
        if (errno == ENOENT)
            return LockState::None;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return errno == ENOENT ? LockState::None : LockState::Unknown;
        const std::optional<bool> listed = ListedWriteLock(locksTable, st);
        if (!listed)
            return LockState::Unknown;
        return *listed ? LockState::Held : LockState::None;
    }
    struct flock probe {};
    probe.l_type = F_WRLCK; // would a write lock over the whole file conflict with anything?
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;
#ifdef F_OFD_GETLK
    // Open-file-description locks see the locks of every process, this one's included; with
    // l_pid 0 as the system requires.
    int result = ::fcntl(fd, F_OFD_GETLK, &probe);
    if (result != 0) {
        probe = {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        result = ::fcntl(fd, F_GETLK, &probe);
    }
#else
    const int result = ::fcntl(fd, F_GETLK, &probe);
#endif
    // Closing a descriptor releases this process's own fcntl locks on the file; it holds none
    // on a peer's lock file.
    ::close(fd);
    if (result != 0)
        return LockState::Unknown;
    return probe.l_type != F_UNLCK ? LockState::Held : LockState::None;
}

bool NamedMutexExists(const std::string&) {
    return false;
}

} // namespace PeerSystem
