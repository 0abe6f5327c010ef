// ratiobooks-file-holder.exe MODE PATH [N]
//   none, read   Opens PATH for reading with share mode 0 ("none") or with deny-write ("read",
//                others may only read).
//   save         Starts a save of PATH through the file layer that is not finished.
//   stop-at      Saves HolderBytes(kHolderStepSaveSize) to PATH and stops for good at the
//                save's N-th step (Win32FileHooks::atStep; or at the step that N names), to be
//                killed there; "1" once stopped, "2" when the
//                save finished without reaching that step.
//   save-whole   Says "1", saves HolderBytes(N) to PATH, says "2" and ends.
// A mode with "-in-place" appended saves as into a folder that refuses new files.
// Each mode writes "1" (or "0" when the open failed) to standard output once it holds what it
// holds, and keeps it until standard input closes (or the test kills it).

#include "FileHolder.h"

#include "ByteFile.h"
#include "Win32FileHooks.h"
#include "WindowsText.h"

#include <windows.h>
// Builds on windows.h.
#include <cwchar>
#include <shellapi.h>
#include <string>
#include <vector>

namespace {

void Say(char answer) {
    DWORD count = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), &answer, 1, &count, nullptr);
}

std::size_t stepsLeft = 0;
std::string stepName;

void StopAtTheChosenStep(const char* step) {
    if (stepName.empty() ? --stepsLeft == 0 : stepName == step) {
        Say('1');
        ::Sleep(INFINITE);
    }
}

bool SaveWhole(const std::string& path, std::size_t size) {
    CByteFile file;
    if (!file.Open(path, CByteFile::Mode::Write))
        return false;
    const std::vector<char> bytes = HolderBytes(size);
    file.Write(bytes.data(), bytes.size());
    file.Close();
    return true;
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 3)
        return 2;
    std::wstring mode = argv[1];
    const std::string path = Utf8FromUtf16(argv[2]);
    const std::size_t number = argc > 3 ? std::wcstoul(argv[3], nullptr, 10) : 0;
    const std::wstring inPlace = L"-in-place";
    if (mode.size() > inPlace.size() &&
        mode.compare(mode.size() - inPlace.size(), inPlace.size(), inPlace) == 0) {
        Win32FileHooks::Armed().folderRefusesNewFiles = true;
        mode.resize(mode.size() - inPlace.size());
    }

    HANDLE file = INVALID_HANDLE_VALUE;
    CByteFile save;
    bool ok = false;
    if (mode == L"save") {
        ok = save.Open(path, CByteFile::Mode::Write);
        if (ok) {
            const std::vector<char> bytes(100000, 'n');
            save.Write(bytes.data(), bytes.size());
            save.FlushBuffer();
        }
    } else if (mode == L"stop-at") {
        stepsLeft = number;
        if (number == 0 && argc > 3)
            stepName = Utf8FromUtf16(argv[3]);
        Win32FileHooks::Armed().atStep = StopAtTheChosenStep;
        ok = SaveWhole(path, kHolderStepSaveSize);
    } else if (mode == L"save-whole") {
        Say('1');
        const bool saved = SaveWhole(path, number);
        Say(saved ? '2' : '0');
        return saved ? 0 : 1;
    } else {
        const DWORD share = mode == L"read" ? FILE_SHARE_READ : 0;
        file = ::CreateFileW(argv[2], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        ok = file != INVALID_HANDLE_VALUE;
    }
    Say(!ok ? '0' : mode == L"stop-at" ? '2' : '1');
    char wait;
    DWORD count = 0;
    ::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &wait, 1, &count, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        ::CloseHandle(file);
    return 0;
}
