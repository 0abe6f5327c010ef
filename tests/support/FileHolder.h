#pragma once
// Other programs that take hold of something and keep it until the object goes away: a file
// held open as a running eMule or a second copy of this tool would (ratiobooks-file-holder.exe),
// or a named mutex as a running eMule holds its own (ratiobooks-mutex-holder.exe). The build
// puts both beside the test programs.

#include "WindowsText.h"

#include <cstdlib>
#include <string>
#include <vector>
#include <windows.h>

// What ratiobooks-file-holder.exe saves: bytes that no test's old file has.
inline std::vector<char> HolderBytes(std::size_t size) {
    std::vector<char> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + i % 23);
    return bytes;
}
// The size of a save stopped at a step: more than two buffers, so that it hands its bytes over
// in several steps.
constexpr std::size_t kHolderStepSaveSize = 150000;

// Runs one of the holder programs beside this test program with `arguments` and waits until it
// says whether it got hold ("1" on its standard output); it lets go when its standard input
// closes.
class HoldingProgram {
  public:
    HoldingProgram(const wchar_t* program, const std::wstring& arguments) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE readyRead, readyWrite, releaseRead, releaseWrite;
        if (!::CreatePipe(&readyRead, &readyWrite, &inherit, 0) ||
            !::CreatePipe(&releaseRead, &releaseWrite, &inherit, 0))
            std::abort();
        // Our own ends stay here, or the child would keep its release from ever coming.
        ::SetHandleInformation(readyRead, HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(releaseWrite, HANDLE_FLAG_INHERIT, 0);

        std::wstring command = L"\"" + Beside(program) + L"\" " + arguments;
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
        ready_ = readyRead;
        answer_ = NextAnswer();
        locked_ = answer_ == '1';
    }
    ~HoldingProgram() {
        Release();
        ::CloseHandle(ready_);
    }
    HoldingProgram(const HoldingProgram&) = delete;
    HoldingProgram& operator=(const HoldingProgram&) = delete;

    bool Locked() const { return locked_; }
    void Release() {
        if (process_ == nullptr)
            return;
        ::CloseHandle(release_);
        ::WaitForSingleObject(process_, INFINITE);
        ::CloseHandle(process_);
        process_ = nullptr;
    }
    // What the program said: '1' when it got hold, '0' when not, or what else it says.
    char Answer() const { return answer_; }
    // Waits for what the program says next; 0 when it ends without a word.
    char NextAnswer() {
        char said = 0;
        DWORD got = 0;
        return ::ReadFile(ready_, &said, 1, &got, nullptr) && got == 1 ? said : 0;
    }
    // Ends the other program at once, as the task manager or a crash would.
    void Kill() {
        ::TerminateProcess(process_, kKilled);
        ::WaitForSingleObject(process_, INFINITE);
    }
    // Whether the program ended of its own accord with exit code 0 (before a Kill, say).
    bool EndedWell() {
        DWORD code = kKilled;
        ::WaitForSingleObject(process_, INFINITE);
        return ::GetExitCodeProcess(process_, &code) && code == 0;
    }
    static constexpr UINT kKilled = 9;

  private:
    static std::wstring Beside(const wchar_t* program) {
        std::wstring self(32768, L'\0');
        self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
        return self.substr(0, self.find_last_of(L"\\/") + 1) + program;
    }

    HANDLE process_ = nullptr;
    HANDLE release_ = nullptr;
    HANDLE ready_ = nullptr;
    bool locked_ = false;
    char answer_ = 0;
};

class OtherProcessLock : public HoldingProgram {
  public:
    enum class Share {
        None,     // share mode 0: no one else may open the file at all
        ReadOnly, // deny-write, as eMule opens clients.met while it loads it
        Saving,   // a save of this tool's file layer, begun and not finished
    };

    explicit OtherProcessLock(const std::string& path, Share share = Share::None)
        : HoldingProgram(L"ratiobooks-file-holder.exe",
                         std::wstring(share == Share::None       ? L"none"
                                      : share == Share::ReadOnly ? L"read"
                                                                 : L"save") +
                             L" \"" + Widen(path) + L"\"") {}
};

// A named mutex held as a running eMule holds its own.
class MutexHolder : public HoldingProgram {
  public:
    explicit MutexHolder(const std::string& name)
        : HoldingProgram(L"ratiobooks-mutex-holder.exe", L"\"" + Widen(name) + L"\"") {}
    bool Held() const { return Locked(); }
};
