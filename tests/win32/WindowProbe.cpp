// ratiobooks-window-probe [--leave-open]: waits for the main window of a running ratiobooks.exe,
// prints its caption and asks it to close (unless --leave-open). Exit status 0 when the window
// was found and went away (or was left open), 1 when it never showed up, 2 when it did not close.

#include <cstdio>
#include <cwchar>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    const bool leaveOpen = argc > 1 && std::wcscmp(argv[1], L"--leave-open") == 0;
    constexpr wchar_t kClassName[] = L"RatiobooksMainFrame";
    HWND window = nullptr;
    for (int tries = 0; tries < 300 && window == nullptr; ++tries) {
        window = FindWindowW(kClassName, nullptr);
        if (window == nullptr)
            Sleep(100);
    }
    if (window == nullptr) {
        std::fputs("no main window\n", stderr);
        return 1;
    }
    wchar_t caption[256] = {};
    GetWindowTextW(window, caption, 256);
    std::printf("%ls\n", caption);
    std::fflush(stdout);
    if (leaveOpen)
        return 0;
    PostMessageW(window, WM_CLOSE, 0, 0);
    for (int tries = 0; tries < 100; ++tries) {
        if (!IsWindow(window))
            return 0;
        Sleep(100);
    }
    std::fputs("the main window did not close\n", stderr);
    return 2;
}
