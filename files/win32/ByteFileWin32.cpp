// The file layer on Windows. Every file is opened with share mode 0, so while this program has
// it open no other program may read, write or delete it, and a file that another program holds
// (eMule keeps clients.met open with deny-write while it loads it) is refused at once. A file
// is written under a temporary name in its target's folder and put in place of the target by
// ReplaceFileW, which keeps the target's attributes and security descriptor.

#include "ByteFile.h"
#include "SystemError.h"
#include "WindowsText.h"

#include <algorithm>
#include <cstring>
#include <windows.h>

namespace {

int LastError() {
    return static_cast<int>(::GetLastError());
}

void CloseIfOpen(HANDLE& handle) {
    if (handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
}

// Only files on a disk: not a folder (CreateFileW refuses those without a backup flag), a pipe,
// a console or a device.
bool IsRegularFile(HANDLE handle) {
    if (::GetFileType(handle) != FILE_TYPE_DISK)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(handle, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The path the open handle really names, links and junctions resolved, in \\?\ form.
std::wstring FinalPathOf(HANDLE handle, const std::wstring& fallback) {
    const DWORD needed = ::GetFinalPathNameByHandleW(handle, nullptr, 0, VOLUME_NAME_DOS);
    if (needed == 0)
        return fallback;
    std::wstring path(needed, L'\0');
    const DWORD length = ::GetFinalPathNameByHandleW(handle, path.data(), needed, VOLUME_NAME_DOS);
    if (length == 0 || length >= needed)
        return fallback;
    path.resize(length);
    return path;
}

std::wstring FolderOf(const std::wstring& path) {
    const auto separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

std::wstring NameOf(const std::wstring& path) {
    const auto separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

constexpr wchar_t kTempDigits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kTempRandom = 6;

std::wstring TemporaryPrefix(const std::wstring& target) {
    return L"." + NameOf(target) + L".";
}

// Removes the temporary files that earlier runs left for this target when they were killed.
// Only names of our own making go, and only files no one has open: a live writer keeps its
// temporary file open with share mode 0, so that Windows refuses to delete it.
void RemoveStaleTemporaries(const std::wstring& target) {
    const std::wstring folder = FolderOf(target);
    const std::wstring prefix = TemporaryPrefix(target);
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((folder + prefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = found.cFileName;
        const bool ours = name.size() == prefix.size() + kTempRandom &&
                          name.compare(0, prefix.size(), prefix) == 0 &&
                          name.find_first_not_of(kTempDigits, prefix.size()) == std::wstring::npos;
        const bool plainFile = (found.dwFileAttributes &
                                (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
        if (ours && plainFile)
            ::DeleteFileW((folder + name).c_str());
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

bool SetDeletePending(HANDLE file, bool pending) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = pending ? TRUE : FALSE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                        sizeof disposition) != 0;
}

// A fresh name beside the target, as mkstemp gives on POSIX.
std::wstring TemporaryName(const std::wstring& target, unsigned attempt) {
    static const wchar_t* const kDigits = kTempDigits;
    unsigned long long seed = ::GetTickCount64() ^ (0x9E3779B97F4A7C15ull * (attempt + 1)) ^
                              (static_cast<unsigned long long>(::GetCurrentProcessId()) << 20);
    std::wstring suffix;
    for (std::size_t i = 0; i < kTempRandom; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        suffix += kDigits[(seed >> 33) % 36];
    }
    return FolderOf(target) + TemporaryPrefix(target) + suffix;
}

} // namespace

// ---- CByteFile ----

struct CByteFile::System {
    HANDLE file = INVALID_HANDLE_VALUE;
    std::wstring targetPath; // writing: the file that Close replaces (links resolved)
    std::wstring tempPath;   // writing: the file being written
    // Writing: keeps other programs off the target while its replacement is written. It allows
    // only deleting and renaming, which the replacement itself needs.
    HANDLE target = INVALID_HANDLE_VALUE;
    bool targetExisted = false;
};

CByteFile::CByteFile() : system_(std::make_unique<System>()) {}

CByteFile::~CByteFile() {
    try {
        Discard();
    } catch (...) {
    }
}

bool CByteFile::Open(const std::string& path, Mode mode) {
    if (IsOpen())
        return RefuseOpen(ERROR_BUSY);
    StartOpen(path, mode);
    buffer_.resize(CByteFile::kBufferSize);
    System& s = *system_;

    std::wstring systemPath;
    if (!SystemPath(path, systemPath))
        return RefuseOpen(ERROR_INVALID_NAME);

    if (mode == Mode::Read) {
        HANDLE file = ::CreateFileW(systemPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return RefuseOpen(LastError());
        if (!IsRegularFile(file)) {
            ::CloseHandle(file);
            return RefuseOpen(ERROR_ACCESS_DENIED);
        }
        s.file = file;
        open_ = true;
        return true;
    }

    // Writing. Opening the target for writing is also the test that we may write it: a
    // read-only file, one we have no right to, or one another program holds is refused here.
    s.targetPath = systemPath;
    const DWORD attributes = ::GetFileAttributesW(systemPath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return RefuseOpen(ERROR_ACCESS_DENIED); // as Windows answers; Wine lets root write it
    HANDLE target =
        ::CreateFileW(systemPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (target != INVALID_HANDLE_VALUE) {
        if (!IsRegularFile(target)) {
            ::CloseHandle(target);
            return RefuseOpen(ERROR_ACCESS_DENIED);
        }
        s.target = target;
        s.targetExisted = true;
        s.targetPath = FinalPathOf(target, systemPath);
    } else {
        const int error = LastError();
        if (error != ERROR_FILE_NOT_FOUND)
            return RefuseOpen(error); // held, no access, a folder, or no such folder
        s.targetExisted = false;
    }

    RemoveStaleTemporaries(s.targetPath);
    for (unsigned attempt = 0;; ++attempt) {
        const std::wstring temp = TemporaryName(s.targetPath, attempt);
        HANDLE file = ::CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            s.file = file;
            s.tempPath = temp;
            // Marked for deletion until Close keeps it: should the program be killed, the
            // system removes the file as it closes the handle.
            SetDeletePending(file, true);
            break;
        }
        const int error = LastError();
        if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt == 100) {
            ReleaseSystem();
            return RefuseOpen(error);
        }
    }
    unsynced_ = true; // even an empty new file must reach the disk
    open_ = true;
    return true;
}

std::size_t CByteFile::SystemRead(void* into, std::size_t size) {
    DWORD got = 0;
    if (!::ReadFile(system_->file, into, static_cast<DWORD>(size), &got, nullptr))
        Fail("Reading", LastError());
    return got;
}

std::size_t CByteFile::SystemWrite(const void* from, std::size_t size) {
    DWORD put = 0;
    if (!::WriteFile(system_->file, from, static_cast<DWORD>(size), &put, nullptr))
        Fail("Writing", LastError());
    return put;
}

std::uint64_t CByteFile::SystemLength() const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(system_->file, &size))
        Fail("Seeking", LastError());
    return static_cast<std::uint64_t>(size.QuadPart);
}

void CByteFile::Flush() {
    if (!IsOpen() || mode_ != Mode::Write)
        return;
    FlushBuffer();
    if (FileFaults::Fires(FileFaults::Armed().failSync))
        Fail("Flushing", SystemErrorNumber::kWriteFault);
    if (!::FlushFileBuffers(system_->file))
        Fail("Flushing", LastError());
    unsynced_ = false;
}

void CByteFile::Close() {
    if (!IsOpen())
        return;
    System& s = *system_;
    if (mode_ == Mode::Read) {
        HANDLE file = s.file;
        s.file = INVALID_HANDLE_VALUE;
        open_ = false;
        // The handle, and the hold on the file with it, is gone either way.
        const int closeError = ::CloseHandle(file) ? 0 : LastError();
        const int error = FileFaults::Fires(FileFaults::Armed().failClose)
                              ? SystemErrorNumber::kWriteFault
                              : closeError;
        if (error != 0)
            Fail("Closing", error);
        return;
    }

    // Writing: Discard (run by the destructor) cleans up whatever step below fails. A Flush
    // just before has put every byte on disk already; once is enough.
    FlushBuffer();
    if (unsynced_ || FileFaults::Armed().failSync)
        Flush();
    if (FileFaults::Fires(FileFaults::Armed().failClose))
        Fail("Closing", SystemErrorNumber::kWriteFault);
    if (FileFaults::Fires(FileFaults::Armed().failRename))
        Fail("Renaming", SystemErrorNumber::kWriteFault);
    // The replacement must be closed before it can take the target's place, and our own hold
    // on the target let go, or the system counts it as another opener.
    if (!SetDeletePending(s.file, false))
        Fail("Closing", LastError()); // closing the handle then takes the file away
    HANDLE file = s.file;
    s.file = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(file))
        Fail("Closing", LastError());
    ReleaseSystem();

    bool placed = false;
    int error = 0;
    if (s.targetExisted) {
        placed =
            ::ReplaceFileW(s.targetPath.c_str(), s.tempPath.c_str(), nullptr, 0, nullptr, nullptr);
        if (!placed)
            error = LastError();
    }
    // A new target, or one ReplaceFileW could not take (it may have moved the old file away
    // already, or not support the path): an atomic rename over whatever is there.
    if (!placed) {
        placed = ::MoveFileExW(s.tempPath.c_str(), s.targetPath.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (!placed && error == 0)
            error = LastError();
    }
    if (!placed) {
        // Should the old file be gone, the new bytes are the only copy left: keep them.
        if (s.targetExisted &&
            ::GetFileAttributesW(s.targetPath.c_str()) == INVALID_FILE_ATTRIBUTES)
            s.tempPath.clear();
        Fail("Renaming", error);
    }
    s.tempPath.clear();
    open_ = false;
}

void CByteFile::Discard() {
    System& s = *system_;
    CloseIfOpen(s.file);
    if (!s.tempPath.empty()) {
        ::DeleteFileW(s.tempPath.c_str());
        s.tempPath.clear();
    }
    unsynced_ = false;
    open_ = false;
    ReleaseSystem();
    bufferPos_ = bufferEnd_ = 0;
}

void CByteFile::ReleaseSystem() {
    CloseIfOpen(system_->target);
}

const int SystemErrorNumber::kNotOpen = ERROR_INVALID_HANDLE;
const int SystemErrorNumber::kReadFault = ERROR_READ_FAULT;
const int SystemErrorNumber::kWriteFault = ERROR_WRITE_FAULT;
const int SystemErrorNumber::kDiskFull = ERROR_DISK_FULL;

std::string SystemErrorText(int errorNumber) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(errorNumber), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string words = length > 0 ? Utf8FromUtf16(text, length) : std::string();
    if (text != nullptr)
        ::LocalFree(text);
    // Windows ends its sentences with a full stop and a line break; strerror has neither.
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' ||
                              words.back() == '.'))
        words.pop_back();
    if (words.empty())
        words = "Windows error " + std::to_string(errorNumber);
    return words;
}

bool PathExists(const std::string& path) {
    std::wstring systemPath;
    return SystemPath(path, systemPath) &&
           ::GetFileAttributesW(systemPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string WrittenPath(const std::string& path) {
    // Open follows links and junctions when it opens an existing target for writing; asking
    // the same of a handle that may neither read nor write disturbs no other opener.
    std::wstring systemPath;
    if (!SystemPath(path, systemPath))
        return path;
    HANDLE file = ::CreateFileW(systemPath.c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return path;
    const std::wstring final = FinalPathOf(file, systemPath);
    ::CloseHandle(file);
    if (final == systemPath)
        return path;
    // Back from the \\?\ form to the one the user types.
    const std::wstring unc = L"\\\\?\\UNC\\";
    const std::wstring local = L"\\\\?\\";
    if (final.compare(0, unc.size(), unc) == 0)
        return "\\\\" + Utf8FromUtf16(final.substr(unc.size()));
    if (final.compare(0, local.size(), local) == 0)
        return Utf8FromUtf16(final.substr(local.size()));
    return Utf8FromUtf16(final);
}
