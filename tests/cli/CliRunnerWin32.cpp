// Runs ratiobooks-cli.exe, which the build puts beside the test program, as a child process.

// The pseudo console came with Windows 10; only this test runner needs it.
#undef _WIN32_WINNT
// Both have to be set before windows.h is included, since its headers declare the pseudo console
// functions only for a target this new.
#define _WIN32_WINNT 0x0A00
#define NTDDI_VERSION 0x0A000006

#include "CliRunner.h"
#include "WindowsText.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <windows.h>

namespace {

// Throws on invalid UTF-8, so a bad argument stops the test instead of reaching the tool altered.
std::wstring Wide(const std::string& text) {
    std::wstring out;
    if (!Utf16FromUtf8(text, out))
        throw std::runtime_error("not UTF-8: " + text);
    return out;
}

std::wstring ToolPath() {
    std::wstring self(32768, L'\0');
    // The call returns the length it wrote, which cuts the buffer down to the path itself. The + 1
    // below keeps the last separator, so the tool's name can follow directly.
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return self.substr(0, self.find_last_of(L"\\/") + 1) + L"ratiobooks-cli.exe";
}

// One argument quoted so that CommandLineToArgvW (and the C runtime) give it back unchanged.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
    // The quotes are put round each argument, so an empty one still arrives as an argument.
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only in front of a quote. One backslash and a quote become 2 * 1
        // + 1 = 3 backslashes and the quote, while the one in a\b stays single.
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

HANDLE CreateForChild(const std::string& path) {
    // TRUE makes the handle inheritable, without which the child could not write to it.
    // CREATE_ALWAYS empties a file left by an earlier run.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot create " + path);
    return h;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(std::filesystem::path(Wide(path)), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Serves both runners: with out and err the child writes to those handles, and with out null and
// extended set it is attached to the pseudo console named in the attribute list.
int Run(const std::vector<std::string>& args, const std::string& workDir, HANDLE out, HANDLE err,
        DWORD flags, STARTUPINFOEXW* extended) {
    std::wstring line;
    AppendQuoted(line, ToolPath());
    for (const std::string& a : args) {
        line += L' ';
        AppendQuoted(line, Wide(a));
    }
    STARTUPINFOEXW startup{};
    if (extended != nullptr)
        startup = *extended;
    // The size tells Windows which of the two structures it was given, so it has to match the
    // flags.
    startup.StartupInfo.cb = extended != nullptr ? sizeof startup : sizeof startup.StartupInfo;
    if (out != nullptr) {
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = nullptr;
        startup.StartupInfo.hStdOutput = out;
        startup.StartupInfo.hStdError = err;
    }
    PROCESS_INFORMATION process{};
    const std::wstring dir = Wide(workDir);
    // Wine, with many test programs starting at once, now and then refuses a start it takes a
    // moment later; a real failure fails every try.
    for (int attempt = 1;; ++attempt) {
        // Handles are inherited only when there are some to pass on. The command line is passed as
        // writable data because CreateProcessW may change it in place.
        if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, out != nullptr, flags, nullptr,
                             dir.c_str(), &startup.StartupInfo, &process))
            break;
        // The fifth failure is final, after four pauses of 200 ms.
        if (attempt == 5)
            throw std::runtime_error("cannot start ratiobooks-cli.exe: error " +
                                     std::to_string(::GetLastError()));
        ::Sleep(200);
    }
    ::CloseHandle(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    const bool exited = ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    // The code is unsigned in Windows, so a crash comes out negative: 0xC0000005 becomes
    // -1073741819.
    return exited ? static_cast<int>(code) : -1;
}

} // namespace

CliResult RunCli(const std::vector<std::string>& args, const std::string& workDir,
                 const std::string& scratchDir) {
    const std::string outPath = scratchDir + "\\stdout.txt";
    const std::string errPath = scratchDir + "\\stderr.txt";
    HANDLE out = CreateForChild(outPath);
    HANDLE err = CreateForChild(errPath);
    CliResult result;
    // Run throws when the tool cannot be started; the handles are closed on that path too before
    // the error goes on.
    try {
        result.exitCode = Run(args, workDir, out, err, 0, nullptr);
    } catch (...) {
        ::CloseHandle(out);
        ::CloseHandle(err);
        throw;
    }
    ::CloseHandle(out);
    ::CloseHandle(err);
    // Read only after the child has ended and the handles are closed, so the files are complete.
    result.out = ReadAll(outPath);
    result.err = ReadAll(errPath);
    return result;
}

// Standard error (and output) on a pseudo console, which Windows treats as a real one; `err` is
// what the console sent on, with its own control sequences.
CliResult RunCliOnTerminal(const std::vector<std::string>& args, const std::string& workDir,
                           const std::string&) {
    // Two pipes: the console reads its input from inRead and writes what it shows to outWrite,
    // while the test keeps the opposite ends.
    HANDLE inRead, inWrite, outRead, outWrite;
    if (!::CreatePipe(&inRead, &inWrite, nullptr, 0) ||
        !::CreatePipe(&outRead, &outWrite, nullptr, 0))
        throw std::runtime_error("CreatePipe failed");
    HPCON console = nullptr;
    // 200 columns, so that messages up to that length are not wrapped.
    if (FAILED(::CreatePseudoConsole(COORD{200, 25}, inRead, outWrite, 0, &console)))
        throw std::runtime_error("CreatePseudoConsole failed");
    ::CloseHandle(inRead); // the console keeps its own copies
    ::CloseHandle(outWrite);

    CliResult result;
    // Has to run beside the tool, because a full pipe would block the console and the tool with
    // it. Until the join only this thread touches result.err.
    std::thread reader([&] {
        char buffer[4096];
        DWORD got = 0;
        while (::ReadFile(outRead, buffer, sizeof buffer, &got, nullptr) && got > 0)
            result.err.append(buffer, got);
    });

    // The first call has no list to fill and only reports the size needed; the second one, on the
    // buffer, sets it up.
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    // Holds the attribute list, so it has to live until the list is deleted below.
    std::vector<char> list(size);
    STARTUPINFOEXW startup{};
    startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
    ::InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size);
    ::UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE,
                                console, sizeof console, nullptr, nullptr);
    try {
        result.exitCode =
            Run(args, workDir, nullptr, nullptr, EXTENDED_STARTUPINFO_PRESENT, &startup);
    } catch (...) {
        // Not thrown on, because leaving here with the reader still joinable would end the whole
        // test program. A tool that did not start shows as -1.
        result.exitCode = -1;
    }
    ::DeleteProcThreadAttributeList(startup.lpAttributeList);
    ::ClosePseudoConsole(console); // ends the output, so the reader stops
    // Comes after the console is closed and before outRead is: the reader first takes in the last
    // output, and only then is result.err complete.
    reader.join();
    ::CloseHandle(outRead);
    ::CloseHandle(inWrite);
    return result;
}
