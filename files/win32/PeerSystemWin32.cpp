// The peers' traces on Windows: the named mutexes of eMule and of aMule. aMule for Windows
// keeps no fcntl lock.

#include "PeerAwareness.h"
#include "PeerFolders.h"
#include "WindowsText.h"

#include <windows.h>

namespace PeerSystem {

LockState FileWriteLock(const std::string&, const std::string&) {
    return LockState::None;
}

std::vector<std::string> WineProgramFolders(const std::string&) {
    return {};
}

bool NamedMutexExists(const std::string& name) {
    // The names are ASCII, so each byte is its own UTF-16 unit.
    const std::wstring wide(name.begin(), name.end());
    HANDLE mutex = ::OpenMutexW(SYNCHRONIZE, FALSE, wide.c_str());
    if (mutex != nullptr) {
        ::CloseHandle(mutex);
        return true;
    }
    // A mutex of another user or session exists too; eMule itself counts ERROR_ACCESS_DENIED
    // from CreateMutex as an instance already running.
    return ::GetLastError() == ERROR_ACCESS_DENIED;
}

bool IsFolder(const std::string& path) {
    std::wstring systemPath;
    if (!SystemPath(path, systemPath))
        return false;
    const DWORD attributes = ::GetFileAttributesW(systemPath.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::vector<std::string> SubfolderNames(const std::string& folder) {
    std::vector<std::string> names;
    std::wstring pattern;
    if (!SystemPath(folder + "*", pattern))
        return names;
    WIN32_FIND_DATAW entry;
    HANDLE find = ::FindFirstFileW(pattern.c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = Utf8FromUtf16(entry.cFileName);
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && name != "." && name != "..")
            names.push_back(name);
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    return names;
}

std::string EnvironmentValue(const std::string& name) {
    std::wstring wideName;
    if (!Utf16FromUtf8(name, wideName))
        return {};
    const DWORD size = ::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    if (length == 0 || length >= size)
        return {};
    value.resize(length);
    return Utf8FromUtf16(value);
}

} // namespace PeerSystem
