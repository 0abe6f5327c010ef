// The peers' traces on Windows: the named mutexes of eMule and of aMule. aMule for Windows
// keeps no fcntl lock.

#include "PeerAwareness.h"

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

} // namespace PeerSystem
