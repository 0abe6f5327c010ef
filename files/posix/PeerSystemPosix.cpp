// The peers' traces on POSIX systems: aMule's lock, and no named mutexes at all.

#include "PeerAwareness.h"
#include "PeerFolders.h"

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PeerSystem {

bool FileHasWriteLock(const std::string& path) {
    // Only asks: taking a lock to see whether it can be had would, once released, also drop
    // every other lock this process holds on the file. F_GETLK needs no write access, so the
    // file is opened for reading only, and never created.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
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
    return result == 0 && probe.l_type != F_UNLCK;
}

bool NamedMutexExists(const std::string&) {
    return false;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> SubfolderNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && IsFolder(folder + name))
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

std::string EnvironmentValue(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? value : "";
}

} // namespace PeerSystem
