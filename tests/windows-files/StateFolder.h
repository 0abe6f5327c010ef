#pragma once
// The user's state folder (LOCALAPPDATA), moved into a scratch folder for one test, so that the
// copies of old bytes that in-place rewrites keep there can be seen and counted. Programs that
// the test starts inherit it.

#include "TempDir.h"

#include <string>
#include <windows.h>

class ScratchStateFolder {
  public:
    ScratchStateFolder() {
        wchar_t old[MAX_PATH + 1];
        const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", old, MAX_PATH + 1);
        if (length > 0 && length <= MAX_PATH)
            old_.assign(old, length);
        ::SetEnvironmentVariableW(L"LOCALAPPDATA", Widen(folder_.Path()).c_str());
    }
    ~ScratchStateFolder() {
        ::SetEnvironmentVariableW(L"LOCALAPPDATA", old_.empty() ? nullptr : old_.c_str());
    }
    ScratchStateFolder(const ScratchStateFolder&) = delete;
    ScratchStateFolder& operator=(const ScratchStateFolder&) = delete;

    // The copies of old bytes kept there.
    std::set<std::string> OldCopies() const {
        std::set<std::string> out;
        std::error_code ec;
        for (const auto& e :
             std::filesystem::directory_iterator(folder_ / "Ratiobooks\\Interrupted saves", ec))
            out.insert(e.path().filename().string());
        return out;
    }

  private:
    TempDir folder_;
    std::wstring old_;
};
