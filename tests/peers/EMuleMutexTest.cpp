// The running-peer check against a real named mutex, held by another process as a running eMule
// holds its own.

#include "PeerAwareness.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

const std::string kGuid = "EMULE-{4EADC6FC-516F-4b7c-9066-97D893649570}";

// ratiobooks-mutex-holder.exe, beside this test program, holding a mutex until the object goes
// away.
class MutexHolder {
  public:
    explicit MutexHolder(const std::string& name) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE readyRead, readyWrite, releaseRead, releaseWrite;
        if (!::CreatePipe(&readyRead, &readyWrite, &inherit, 0) ||
            !::CreatePipe(&releaseRead, &releaseWrite, &inherit, 0))
            std::abort();
        ::SetHandleInformation(readyRead, HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(releaseWrite, HANDLE_FLAG_INHERIT, 0);

        std::wstring self(32768, L'\0');
        self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
        std::wstring command = L"\"" + self.substr(0, self.find_last_of(L"\\/") + 1) +
                               L"ratiobooks-mutex-holder.exe\" \"" +
                               std::wstring(name.begin(), name.end()) + L"\"";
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
        held_ = ::ReadFile(readyRead, &ok, 1, &got, nullptr) && got == 1 && ok == '1';
        ::CloseHandle(readyRead);
    }
    ~MutexHolder() { Release(); }
    MutexHolder(const MutexHolder&) = delete;
    MutexHolder& operator=(const MutexHolder&) = delete;

    bool Held() const { return held_; }
    void Release() {
        if (process_ == nullptr)
            return;
        ::CloseHandle(release_);
        ::WaitForSingleObject(process_, INFINITE);
        ::CloseHandle(process_);
        process_ = nullptr;
    }

  private:
    HANDLE process_ = nullptr;
    HANDLE release_ = nullptr;
    bool held_ = false;
};

void WritePreferences(const TempDir& dir, const std::string& text) {
    WriteBytes(dir / "preferences.ini", std::vector<std::uint8_t>(text.begin(), text.end()));
}

TEST(EMuleMutex, TheMutexOfThePortInPreferencesIniIsARunningEMule) {
    TempDir dir;
    WritePreferences(dir, "[eMule]\r\nPort=14711\r\n");
    EXPECT_EQ(RunningPeerIn(dir.Dir()), std::nullopt);
    MutexHolder eMule(kGuid + ":14711");
    ASSERT_TRUE(eMule.Held());
    EXPECT_TRUE(PeerSystem::NamedMutexExists(kGuid + ":14711"));
    EXPECT_EQ(RunningPeerIn(dir.Dir()), Peer::EMule);
    // Looking took nothing away: the mutex is still there while its holder runs.
    EXPECT_EQ(RunningPeerIn(dir.Dir()), Peer::EMule);
    eMule.Release();
    EXPECT_FALSE(PeerSystem::NamedMutexExists(kGuid + ":14711"));
    EXPECT_EQ(RunningPeerIn(dir.Dir()), std::nullopt);
}

TEST(EMuleMutex, AnEMuleOnAnotherPortIsAnotherInstance) {
    TempDir dir;
    WritePreferences(dir, "[eMule]\r\nPort=14712\r\n");
    MutexHolder other(kGuid + ":14713");
    ASSERT_TRUE(other.Held());
    EXPECT_EQ(RunningPeerIn(dir.Dir()), std::nullopt);
}

TEST(EMuleMutex, TheBareMutexOfOlderVersionsCounts) {
    TempDir dir;
    WritePreferences(dir, "[eMule]\r\nPort=14714\r\n");
    MutexHolder older(kGuid);
    ASSERT_TRUE(older.Held());
    EXPECT_EQ(RunningPeerIn(dir.Dir()), Peer::EMule);
}

TEST(EMuleMutex, OnlyAConfigurationFolderOfEMuleIsAsked) {
    // Without preferences.ini the folder is not eMule's, whatever eMule runs elsewhere.
    TempDir dir;
    MutexHolder running(kGuid + ":4662");
    ASSERT_TRUE(running.Held());
    EXPECT_EQ(RunningPeerIn(dir.Dir()), std::nullopt);
    WritePreferences(dir, "[eMule]\r\nNick=x\r\n"); // no port: eMule's default 4662
    EXPECT_EQ(RunningPeerIn(dir.Dir()), Peer::EMule);
}

} // namespace
