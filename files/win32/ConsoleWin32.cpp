/*
 * Gives a command-line program on Windows its arguments in UTF-8 and output without newline
 * translation, and tells whether stderr is a console.
 */
#include "Console.h"
#include "WindowsText.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// Builds on windows.h.
#include <shellapi.h>

CConsoleArguments::CConsoleArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide != nullptr) {
        for (int i = 0; i < count; ++i)
            values_.push_back(Utf8FromUtf16(wide[i]));
        ::LocalFree(wide);
    } else {
        values_.assign(argv, argv + argc);
    }
    // Taken only once values_ is complete: growing it can move the strings, and short ones hold
    // their characters inside themselves.
    for (std::string& value : values_)
        pointers_.push_back(value.data());
}

namespace {
UINT previousCodePage = 0;
} // namespace

void PrepareConsoleOutput() {
    // The code page belongs to the console, which outlives us: give the old one back at exit.
    previousCodePage = ::GetConsoleOutputCP();
    if (previousCodePage != 0 && previousCodePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8))
        std::atexit([] { ::SetConsoleOutputCP(previousCodePage); });
    // Text already buffered must go out before the mode changes under it.
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool StandardErrorIsTerminal() {
    DWORD mode = 0;
    // The call fails for a file or pipe, so a redirected stderr gives false.
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}
