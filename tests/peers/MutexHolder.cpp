// ratiobooks-mutex-holder NAME
// Creates the named mutex as eMule does at start-up (CreateMutex, not owned), writes "1" (or
// "0" when that failed) to standard output and keeps the mutex until standard input closes.

#include <windows.h>
// Needs the types of windows.h first.
#include <shellapi.h>

int main() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 2)
        return 2;
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, argv[1]);
    const char ok = mutex != nullptr ? '1' : '0';
    DWORD count = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), &ok, 1, &count, nullptr);
    char wait;
    ::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &wait, 1, &count, nullptr);
    if (mutex != nullptr)
        ::CloseHandle(mutex);
    return 0;
}
