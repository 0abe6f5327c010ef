// How the test programs are started under Wine. The 32-bit loader cannot run a 64-bit program
// and hands it to start.exe, which starts it again; that second start now and then failed before
// the program ran, so the runner gives each program the loader of its own width. This checks
// that no start.exe stands between the runner and the program (on Windows none ever does).

#include <cwchar>
#include <gtest/gtest.h>
#include <string>
// tlhelp32.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

namespace {

// The file name of the process that started this one, or nothing when it is gone or outside
// Windows (a Unix program under Wine).
std::wstring ParentName() {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return L"?";
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    DWORD parent = 0;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
         more = ::Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID == ::GetCurrentProcessId())
            parent = entry.th32ParentProcessID;
    std::wstring name;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more && parent != 0;
         more = ::Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID == parent)
            name = entry.szExeFile;
    ::CloseHandle(snapshot);
    return name;
}

TEST(StartedDirectlyTest, NoStartExeBetweenTheRunnerAndTheProgram) {
    const std::wstring parent = ParentName();
    EXPECT_NE(parent, L"?");
    EXPECT_NE(::_wcsicmp(parent.c_str(), L"start.exe"), 0);
}

} // namespace
