#pragma once
// Another program that holds a file open, as a running eMule or a second copy of this tool
// would, until the object goes away. The holding is done by ratiobooks-file-holder.exe, which
// the build puts beside the test programs.

#include <cstdlib>
#include <string>
#include <windows.h>

class OtherProcessLock {
  public:
    enum class Share {
        None,     // share mode 0: no one else may open the file at all
        ReadOnly, // deny-write, as eMule opens clients.met while it loads it
        Saving,   // a save of this tool's file layer, begun and not finished
    };

    explicit OtherProcessLock(const std::string& path, Share share = Share::None) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE readyRead, readyWrite, releaseRead, releaseWrite;
        if (!::CreatePipe(&readyRead, &readyWrite, &inherit, 0) ||
            !::CreatePipe(&releaseRead, &releaseWrite, &inherit, 0))
            std::abort();
        // Our own ends stay here, or the child would keep its release from ever coming.
        ::SetHandleInformation(readyRead, HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(releaseWrite, HANDLE_FLAG_INHERIT, 0);

        std::wstring command = L"\"" + HolderProgram() + L"\" " +
                               (share == Share::None       ? L"none"
                                : share == Share::ReadOnly ? L"read"
                                                           : L"save") +
                               L" \"" + Wide(path) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = releaseRead;
        startup.hStdOutput = readyWrite;
        startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION process{};
        if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                              &startup, &process))
            std::abort();
        ::CloseHandle(process.hThread);
        process_ = process.hProcess;
        ::CloseHandle(releaseRead);
        ::CloseHandle(readyWrite);
        release_ = releaseWrite;
        char ok = 0;
        DWORD got = 0;
        locked_ = ::ReadFile(readyRead, &ok, 1, &got, nullptr) && got == 1 && ok == '1';
        ::CloseHandle(readyRead);
    }
    ~OtherProcessLock() {
        ::CloseHandle(release_);
        ::WaitForSingleObject(process_, INFINITE);
        ::CloseHandle(process_);
    }
    OtherProcessLock(const OtherProcessLock&) = delete;
    OtherProcessLock& operator=(const OtherProcessLock&) = delete;

    bool Locked() const { return locked_; }

    // Ends the other program at once, as the task manager or a power cut would.
    void Kill() {
        ::TerminateProcess(process_, 9);
        ::WaitForSingleObject(process_, INFINITE);
    }

  private:
    static std::wstring Wide(const std::string& text) {
        const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                            nullptr, 0);
        std::wstring out(static_cast<std::size_t>(n), L'\0');
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                              n);
        return out;
    }
    static std::wstring HolderProgram() {
        std::wstring self(32768, L'\0');
        self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
        return self.substr(0, self.find_last_of(L"\\/") + 1) + L"ratiobooks-file-holder.exe";
    }

    HANDLE process_ = nullptr;
    HANDLE release_ = nullptr;
    bool locked_ = false;
};
