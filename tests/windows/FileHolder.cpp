// ratiobooks-file-holder.exe none|read|save PATH
// Opens PATH for reading with share mode 0 ("none") or with deny-write ("read", others may
// only read), or starts a save of it through the file layer that is not finished ("save"),
// writes "1" (or "0" when the open failed) to standard output and keeps the file open until
// standard input closes (or the test kills it).

#include "ByteFile.h"
#include "WindowsText.h"

#include <windows.h>
// Builds on windows.h.
#include <cwchar>
#include <shellapi.h>
#include <vector>

int main() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 3)
        return 2;
    HANDLE file = INVALID_HANDLE_VALUE;
    CByteFile save;
    bool ok = false;
    if (::lstrcmpW(argv[1], L"save") == 0) {
        ok = save.Open(Utf8FromUtf16(argv[2], std::wcslen(argv[2])), CByteFile::Mode::Write);
        if (ok) {
            const std::vector<char> bytes(100000, 'n');
            save.Write(bytes.data(), bytes.size());
            save.FlushBuffer();
        }
    } else {
        const DWORD share = ::lstrcmpW(argv[1], L"read") == 0 ? FILE_SHARE_READ : 0;
        file = ::CreateFileW(argv[2], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        ok = file != INVALID_HANDLE_VALUE;
    }
    const char answer = ok ? '1' : '0';
    DWORD count = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), &answer, 1, &count, nullptr);
    char wait;
    ::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &wait, 1, &count, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        ::CloseHandle(file);
    return 0;
}
