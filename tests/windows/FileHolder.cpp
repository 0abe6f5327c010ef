// ratiobooks-file-holder.exe none|read PATH
// Opens PATH for reading with share mode 0 ("none") or with deny-write ("read", others may
// only read), writes "1" (or "0" when the open failed) to standard output and keeps the file
// open until standard input closes.

#include <windows.h>
// Builds on windows.h.
#include <shellapi.h>

int main() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 3)
        return 2;
    const DWORD share = ::lstrcmpW(argv[1], L"read") == 0 ? FILE_SHARE_READ : 0;
    HANDLE file = ::CreateFileW(argv[2], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    const char ok = file != INVALID_HANDLE_VALUE ? '1' : '0';
    DWORD count = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), &ok, 1, &count, nullptr);
    char wait;
    ::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &wait, 1, &count, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        ::CloseHandle(file);
    return 0;
}
