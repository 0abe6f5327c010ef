// The peers' traces on Linux: aMule's lock, and eMule's program as Wine runs it; no
// named mutexes at all.

#include "PeerAwareness.h"
#include "PeerFolders.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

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

namespace {

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A file of /proc as one string; empty when it cannot be read.
std::string ProcFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The Wine prefix a process runs in: its WINEPREFIX, else Wine's default in its owner's home.
std::string WinePrefixOf(const std::string& process) {
    const std::string environment = ProcFile(process + "/environ");
    for (std::size_t at = 0; at < environment.size();) {
        const std::size_t end = std::min(environment.find('\0', at), environment.size());
        const std::string entry = environment.substr(at, end - at);
        if (entry.rfind("WINEPREFIX=", 0) == 0)
            return entry.substr(11);
        at = end + 1;
    }
    struct stat st {};
    if (::stat(process.c_str(), &st) != 0)
        return {};
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(st.st_uid, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr)
        return {};
    return std::string(found->pw_dir) + "/.wine";
}

// The folder, as this system's path with its separator, of the program `path` names as the
// first argument of a Wine process; empty when it names no `program`. Wine gives a process the
// program's Windows path, "C:\Program Files\eMule\emule.exe", each drive letter a link in the
// prefix's dosdevices folder; the 32-bit Wine keeps the path it was started with, which may be
// this system's, "/home/me/.wine/drive_c/Program Files/eMule/emule.exe", or relative to the
// working folder.
std::string ProgramFolderOf(const std::string& process, const std::string& path,
                            const std::string& program) {
    const bool windows = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) &&
                         path[1] == ':' && path[2] == '\\';
    const std::size_t separator = path.find_last_of(windows ? "\\" : "/");
    const std::size_t nameAt = separator == std::string::npos ? 0 : separator + 1;
    if (Lower(path.substr(nameAt)) != Lower(program))
        return {};
    if (!windows) {
        if (!path.empty() && path.front() == '/')
            return path.substr(0, nameAt);
        std::error_code error;
        const std::string cwd = std::filesystem::read_symlink(process + "/cwd", error).string();
        return error || cwd.empty() ? std::string() : cwd + "/" + path.substr(0, nameAt);
    }
    const std::string prefix = WinePrefixOf(process);
    if (prefix.empty())
        return {};
    std::string folder = prefix + "/dosdevices/" + Lower(path.substr(0, 2)) + "/";
    for (char c : path.substr(3, nameAt - 3))
        folder += c == '\\' ? '/' : c;
    return folder;
}

} // namespace

std::vector<std::string> WineProgramFolders(const std::string& program) {
    // Wine names a Windows process after its program: its comm.
    std::vector<std::string> folders;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string process = entry.path().string();
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string comm = ProcFile(process + "/comm");
        if (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        if (Lower(comm) != Lower(program).substr(0, 15)) // the system keeps 15 bytes of it
            continue;
        const std::string commandLine = ProcFile(process + "/cmdline");
        const std::string folder =
            ProgramFolderOf(process, commandLine.substr(0, commandLine.find('\0')), program);
        if (!folder.empty())
            folders.push_back(folder);
    }
    return folders;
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
