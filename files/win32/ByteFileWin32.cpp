// The file layer on Windows. Every file is opened with share mode 0, so while this program has
// it open no other program may read, write or delete it, and a file that another program holds
// (eMule keeps clients.met open with deny-write while it loads it) is refused at once.
//
// A file is written under a hidden name in its target's folder, given the target's attributes
// and security descriptor, and put in place of the target by one rename that replaces it, so
// the target's name always names the old file or the new one. Should a save be killed after
// its file was finished but before the rename, a target that exists keeps its old bytes (the
// next save removes the hidden file); a target that is missing gets the hidden file put in its
// place by the next open of it.
//
// Where the folder refuses new files but the target may be written (or the target's security
// cannot be given to a new file), the target is rewritten in place. A complete, synced copy of
// its old bytes goes to the user's own state folder first, named after the target, and is
// removed only once the new bytes are on disk; the next open of that target (reading or
// writing) finds a copy left by a killed save, checks it and puts the old bytes back.

#include "ByteFile.h"
#include "FilePaths.h"
#include "SystemError.h"
#include "Win32FileHooks.h"
#include "WindowsText.h"

#include <algorithm>
#include <cstring>
#include <windows.h>
// Builds on windows.h.
#include <aclapi.h>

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

void Step(const char* name) {
    if (auto hook = Win32FileHooks::Armed().atStep)
        hook(name);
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

bool SameName(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// FNV-1a over bytes, continued from `hash`.
std::uint64_t HashBytes(const void* data, std::size_t size,
                        std::uint64_t hash = 0xcbf29ce484222325ull) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

// A name's hash that does not depend on the case of its letters, as Windows names do not.
std::uint64_t HashOfName(std::wstring name) {
    if (!name.empty())
        ::CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
    return HashBytes(name.data(), name.size() * sizeof(wchar_t));
}

std::wstring Hex(std::uint64_t value, int digits) {
    std::wstring out(static_cast<std::size_t>(digits), L'0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        out[static_cast<std::size_t>(i)] = L"0123456789abcdef"[value & 0xf];
    return out;
}

bool SetDeletePending(HANDLE file, bool pending) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = pending ? TRUE : FALSE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                        sizeof disposition) != 0;
}

// ---- the hidden files that replacements are written to ----

constexpr wchar_t kTempDigits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kTempRandom = 6;
constexpr std::size_t kLongestName = 255; // of one name in a path, in UTF-16 units

// ".name." for the hidden files of a target. A name too long to take the 8 more characters is
// cut and marked with a hash of the whole name, so that the hidden name stays within the
// system's limit and still belongs to this target alone.
std::wstring TemporaryPrefix(const std::wstring& target) {
    const std::wstring name = SplitPath(target).name;
    const std::size_t room = kLongestName - kTempRandom - 2;
    if (name.size() <= room)
        return L"." + name + L".";
    std::size_t keep = room - 9; // room for "~" and 8 digits of the hash
    if (IS_HIGH_SURROGATE(name[keep - 1]))
        --keep; // never half a character
    return L"." + name.substr(0, keep) + L"~" + Hex(HashOfName(name), 8) + L".";
}

// A fresh name beside the target, as mkstemp gives on POSIX.
std::wstring TemporaryName(const std::wstring& target, unsigned attempt) {
    unsigned long long seed = ::GetTickCount64() ^ (0x9E3779B97F4A7C15ull * (attempt + 1)) ^
                              (static_cast<unsigned long long>(::GetCurrentProcessId()) << 20);
    std::wstring suffix;
    for (std::size_t i = 0; i < kTempRandom; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        suffix += kTempDigits[(seed >> 33) % 36];
    }
    return SplitPath(target).folder + TemporaryPrefix(target) + suffix;
}

struct Leftover {
    std::wstring path;
    ULONGLONG written; // the time of its last write
    ULONGLONG size;
};

// The hidden files of this target that saves of earlier runs left, newest first. Only names of
// our own making count, and only plain files.
std::vector<Leftover> LeftoversOf(const std::wstring& target) {
    const std::wstring folder = SplitPath(target).folder;
    const std::wstring prefix = TemporaryPrefix(target);
    std::vector<Leftover> out;
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((folder + prefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return out;
    do {
        const std::wstring name = found.cFileName;
        const bool ours = name.size() == prefix.size() + kTempRandom &&
                          SameName(name.substr(0, prefix.size()), prefix) &&
                          name.find_first_not_of(kTempDigits, prefix.size()) == std::wstring::npos;
        const bool plainFile = (found.dwFileAttributes &
                                (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
        if (ours && plainFile)
            out.push_back(
                {folder + name,
                 (static_cast<ULONGLONG>(found.ftLastWriteTime.dwHighDateTime) << 32) |
                     found.ftLastWriteTime.dwLowDateTime,
                 (static_cast<ULONGLONG>(found.nFileSizeHigh) << 32) | found.nFileSizeLow});
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::sort(out.begin(), out.end(),
              [](const Leftover& a, const Leftover& b) { return a.written > b.written; });
    return out;
}

// Removes what killed saves left beside a target that exists (so their files were never put
// in place, and the target holds what the user last saved). A live writer keeps its file open
// with share mode 0, so that Windows refuses to delete it.
void RemoveStaleTemporaries(const std::wstring& target) {
    for (const Leftover& leftover : LeftoversOf(target))
        ::DeleteFileW(leftover.path.c_str());
}

// Why a new file of this name cannot be made, or 0 when it can: one is made and goes at once
// (with its handle, should we be killed meanwhile).
int WhyNotMade(const std::wstring& path) {
    HANDLE probe = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
        return LastError();
    ::CloseHandle(probe);
    return 0;
}

// Why an open failed, where a save that was interrupted left what the user may want back.
std::string CauseNamingWhatWasLeft(int error, const char* content, const std::wstring& where) {
    return SystemErrorText(error) + "; a save of this file that was interrupted left its " +
           content + " content in " + Utf8FromUtf16(where);
}

constexpr int kNothingLeft = -1;

// A missing target whose save was killed between its last two steps (or whose old file
// another program took away): the newest finished file of its hidden name is put in its place.
// A file that a live writer still holds, or an empty one (a save killed as it began), is no
// such file. Returns 0 when one was put in place, kNothingLeft when there was none, or the
// error that kept it where it is (with `cause` saying where that is).
int PutLeftoverInPlace(const std::wstring& target, std::string& cause) {
    for (const Leftover& leftover : LeftoversOf(target)) {
        if (leftover.size == 0)
            continue;
        if (::MoveFileExW(leftover.path.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
            return 0;
        const int error = LastError();
        if (error == ERROR_SHARING_VIOLATION)
            continue; // a live writer's
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
            return 0; // the target is back
        cause = CauseNamingWhatWasLeft(error, "new", leftover.path);
        return error;
    }
    return kNothingLeft;
}

// ---- the name held while its file is written ----

// Held by every writer of a name until its file is in place, so that a second writer of the
// same name is refused while the file does not exist yet (an existing target is held by its
// share mode as well). It goes with the process however that ends. Null when another writer
// holds the name.
HANDLE HoldName(const std::wstring& target) {
    const std::wstring name = L"Local\\Ratiobooks.writing." + Hex(HashOfName(target), 16);
    HANDLE held = ::CreateMutexW(nullptr, FALSE, name.c_str());
    if (held != nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(held);
        return nullptr;
    }
    return held;
}

// ---- what the replacement takes over from the target ----

// The attributes a user may set (hidden, system, archive, not indexed) and the security
// descriptor. The owner and group are kept where the system lets us set them (another user's
// file needs a privilege); the file is then ours, as any file one makes on Windows.
bool CarryOver(HANDLE from, HANDLE to) {
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(from, FileBasicInfo, &basic, sizeof basic))
        return false;
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO attributes{}; // times of zero stay as they are
    attributes.FileAttributes = (basic.FileAttributes & kKept) != 0 ? (basic.FileAttributes & kKept)
                                                                    : FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(to, FileBasicInfo, &attributes, sizeof attributes))
        return false;

    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PSID owner = nullptr, group = nullptr;
    PACL access = nullptr;
    if (::GetSecurityInfo(from, SE_FILE_OBJECT,
                          OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                              DACL_SECURITY_INFORMATION,
                          &owner, &group, &access, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    const SECURITY_INFORMATION inheritance = (control & SE_DACL_PROTECTED) != 0
                                                 ? PROTECTED_DACL_SECURITY_INFORMATION
                                                 : UNPROTECTED_DACL_SECURITY_INFORMATION;
    const bool carried =
        ::SetSecurityInfo(to, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | inheritance, nullptr,
                          nullptr, access, nullptr) == ERROR_SUCCESS;
    if (carried)
        ::SetSecurityInfo(to, SE_FILE_OBJECT,
                          OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION, owner, group,
                          nullptr, nullptr);
    ::LocalFree(descriptor);
    return carried;
}

// ---- the copy of the old bytes that an in-place rewrite keeps ----
//
// "RBKOLD1" and a zero, the target's path (a u32 count of UTF-16 units, then the units), the
// old length (u64), the old bytes, and the FNV-1a hash of everything before it (u64). A copy
// whose hash does not match was being written when its save was killed, before the target was
// touched.

constexpr char kOldCopyMagic[8] = {'R', 'B', 'K', 'O', 'L', 'D', '1', '\0'};

// The user's own state folder, which no restart empties. Empty when there is none.
std::wstring OldCopyFolder() {
    wchar_t base[MAX_PATH + 1];
    const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", base, MAX_PATH + 1);
    std::wstring folder;
    if (length == 0 || length > MAX_PATH ||
        !SystemPath(Utf8FromUtf16(std::wstring_view(base, length)) +
                        "\\Ratiobooks\\Interrupted saves",
                    folder))
        return {};
    return folder;
}

std::wstring OldCopyPath(const std::wstring& target) {
    const std::wstring folder = OldCopyFolder();
    return folder.empty() ? folder : folder + L"\\" + Hex(HashOfName(target), 16) + L".old";
}

int WriteAll(HANDLE file, const void* data, std::size_t size, std::uint64_t& hash) {
    DWORD put = 0;
    if (!::WriteFile(file, data, static_cast<DWORD>(size), &put, nullptr))
        return LastError();
    if (put != size)
        return ERROR_DISK_FULL;
    hash = HashBytes(data, size, hash);
    return 0;
}

// Reads exactly `size` bytes; ERROR_HANDLE_EOF when the file ends first.
int ReadAll(HANDLE file, void* data, std::size_t size) {
    auto* into = static_cast<unsigned char*>(data);
    while (size > 0) {
        DWORD got = 0;
        if (!::ReadFile(file, into, static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20)), &got,
                        nullptr))
            return LastError();
        if (got == 0)
            return ERROR_HANDLE_EOF;
        into += got;
        size -= got;
    }
    return 0;
}

int SeekTo(HANDLE file, std::uint64_t position) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(position);
    return ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) ? 0 : LastError();
}

// Copies `length` bytes from one file's position to the other's, hashing them on the way.
int CopyBytes(HANDLE from, HANDLE to, std::uint64_t length, std::uint64_t& hash) {
    std::vector<unsigned char> block(CByteFile::kBufferSize);
    while (length > 0) {
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, block.size()));
        if (const int error = ReadAll(from, block.data(), take))
            return error;
        if (const int error = WriteAll(to, block.data(), take, hash))
            return error;
        length -= take;
    }
    return 0;
}

// Writes the complete copy of the target's bytes and syncs it.
int WriteOldCopy(HANDLE target, const std::wstring& targetPath, HANDLE copy) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(target, &size))
        return LastError();
    const auto length = static_cast<std::uint64_t>(size.QuadPart);
    const auto units = static_cast<std::uint32_t>(targetPath.size());
    std::uint64_t hash = HashBytes(nullptr, 0);
    int error = WriteAll(copy, kOldCopyMagic, sizeof kOldCopyMagic, hash);
    if (error == 0)
        error = WriteAll(copy, &units, sizeof units, hash);
    if (error == 0)
        error = WriteAll(copy, targetPath.data(), units * sizeof(wchar_t), hash);
    if (error == 0)
        error = WriteAll(copy, &length, sizeof length, hash);
    if (error == 0)
        error = SeekTo(target, 0);
    if (error == 0)
        error = CopyBytes(target, copy, length, hash);
    Step("copy written");
    std::uint64_t ignored = 0;
    if (error == 0)
        error = WriteAll(copy, &hash, sizeof hash, ignored);
    if (error == 0 && !::FlushFileBuffers(copy))
        error = LastError();
    return error;
}

constexpr int kCopyIncomplete = -2;

// Puts the old bytes of a complete copy back into the target and syncs it. kCopyIncomplete
// for a copy whose save was killed while it was written (the target was not touched yet).
int PutOldBytesBack(HANDLE copy, HANDLE target, const std::wstring& targetPath) {
    // First the whole copy is checked, then it is copied.
    std::uint64_t hash = HashBytes(nullptr, 0);
    char magic[sizeof kOldCopyMagic];
    std::uint32_t units = 0;
    std::uint64_t length = 0, stored = 0;
    std::wstring path;
    if (SeekTo(copy, 0) != 0 || ReadAll(copy, magic, sizeof magic) != 0 ||
        std::memcmp(magic, kOldCopyMagic, sizeof magic) != 0 ||
        ReadAll(copy, &units, sizeof units) != 0 || units > 32768)
        return kCopyIncomplete;
    path.resize(units);
    if (ReadAll(copy, path.data(), units * sizeof(wchar_t)) != 0 ||
        ReadAll(copy, &length, sizeof length) != 0)
        return kCopyIncomplete;
    hash = HashBytes(magic, sizeof magic, hash);
    hash = HashBytes(&units, sizeof units, hash);
    hash = HashBytes(path.data(), units * sizeof(wchar_t), hash);
    hash = HashBytes(&length, sizeof length, hash);
    const std::uint64_t bytesAt =
        sizeof magic + sizeof units + units * sizeof(wchar_t) + sizeof length;
    std::vector<unsigned char> block(CByteFile::kBufferSize);
    for (std::uint64_t left = length; left > 0;) {
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        if (ReadAll(copy, block.data(), take) != 0)
            return kCopyIncomplete;
        hash = HashBytes(block.data(), take, hash);
        left -= take;
    }
    if (ReadAll(copy, &stored, sizeof stored) != 0 || stored != hash)
        return kCopyIncomplete;
    if (!SameName(path, targetPath))
        return ERROR_FILE_EXISTS; // another file's, whose name hashes alike: not ours to use

    int error = SeekTo(copy, bytesAt);
    if (error == 0)
        error = SeekTo(target, 0);
    std::uint64_t ignored = 0;
    if (error == 0)
        error = CopyBytes(copy, target, length, ignored);
    if (error == 0 && !::SetEndOfFile(target))
        error = LastError();
    if (error == 0 && !::FlushFileBuffers(target))
        error = LastError();
    return error;
}

// The copy that a killed in-place rewrite of this target left, if any: its old bytes are put
// back into the target (open for writing), and the copy is removed. Returns the error that
// kept the old bytes from going back (the copy then stays).
int RecoverInterruptedRewrite(HANDLE target, const std::wstring& targetPath, std::string& cause) {
    const std::wstring copyPath = OldCopyPath(targetPath);
    if (copyPath.empty() || ::GetFileAttributesW(copyPath.c_str()) == INVALID_FILE_ATTRIBUTES)
        return 0;
    HANDLE copy = ::CreateFileW(copyPath.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (copy == INVALID_HANDLE_VALUE)
        return LastError();
    const int error = PutOldBytesBack(copy, target, targetPath);
    if (error == 0 || error == kCopyIncomplete)
        SetDeletePending(copy, true);
    ::CloseHandle(copy);
    if (error == 0 || error == kCopyIncomplete || error == ERROR_FILE_EXISTS)
        return 0;
    cause = CauseNamingWhatWasLeft(error, "old", copyPath);
    return error;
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
    HANDLE name = nullptr; // writing: the target's name, held (see HoldName)
    bool targetExisted = false;
    // In place: `file` is the target itself, and this the copy of its old bytes.
    bool inPlace = false;
    HANDLE oldCopy = INVALID_HANDLE_VALUE;
    std::wstring oldCopyPath;

    int OpenForReading(const std::wstring& path, std::string& cause);
    int OpenForWriting(const std::wstring& path, std::string& cause);
    int CreateTemporary();
    int StartInPlace(std::string& cause);
    int PutInPlace();
    int PutOldBytesBackInPlace();
    void LetGoOfName() {
        if (name != nullptr) {
            ::CloseHandle(name);
            name = nullptr;
        }
    }
};

CByteFile::CByteFile() : system_(std::make_unique<System>()) {}

CByteFile::~CByteFile() {
    try {
        Discard();
    } catch (...) {
        // The old bytes could not be put back; their copy is kept, and no one is left to tell.
    }
}

bool CByteFile::Open(const std::string& path, Mode mode) {
    if (IsOpen())
        return RefuseOpen(ERROR_BUSY);
    StartOpen(path, mode);
    buffer_.resize(CByteFile::kBufferSize);

    std::wstring systemPath;
    if (!SystemPath(path, systemPath))
        return RefuseOpen(ERROR_INVALID_NAME);
    std::string cause;
    const int error = mode == Mode::Read ? system_->OpenForReading(systemPath, cause)
                                         : system_->OpenForWriting(systemPath, cause);
    if (error != 0) {
        Discard();
        return RefuseOpen(error, cause);
    }
    unsynced_ = mode == Mode::Write; // even an empty new file must reach the disk
    open_ = true;
    return true;
}

namespace {

HANDLE OpenToRead(const std::wstring& path, int& error) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    error = file == INVALID_HANDLE_VALUE ? LastError() : 0;
    return file;
}

} // namespace

int CByteFile::System::OpenForReading(const std::wstring& path, std::string& cause) {
    int error = 0;
    HANDLE opened = OpenToRead(path, error);
    if (opened == INVALID_HANDLE_VALUE && error == ERROR_FILE_NOT_FOUND) {
        name = HoldName(path);
        if (name == nullptr)
            return error; // its first save is under way
        const int placed = PutLeftoverInPlace(path, cause);
        LetGoOfName();
        if (placed != 0)
            return placed == kNothingLeft ? error : placed;
        opened = OpenToRead(path, error);
    }
    if (opened == INVALID_HANDLE_VALUE)
        return error;
    if (!IsRegularFile(opened)) {
        ::CloseHandle(opened);
        return ERROR_ACCESS_DENIED;
    }
    const std::wstring finalPath = FinalPathOf(opened, path);
    const std::wstring copyPath = OldCopyPath(finalPath);
    if (!copyPath.empty() && ::GetFileAttributesW(copyPath.c_str()) != INVALID_FILE_ATTRIBUTES) {
        // An in-place rewrite of it was killed: its old bytes go back before anyone reads it.
        ::CloseHandle(opened);
        HANDLE writable = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (writable == INVALID_HANDLE_VALUE) {
            error = LastError();
            if (error != ERROR_SHARING_VIOLATION)
                cause = CauseNamingWhatWasLeft(error, "old", copyPath);
            return error;
        }
        error = RecoverInterruptedRewrite(writable, finalPath, cause);
        ::CloseHandle(writable);
        if (error != 0)
            return error;
        opened = OpenToRead(path, error);
        if (opened == INVALID_HANDLE_VALUE)
            return error;
    }
    file = opened;
    return 0;
}

int CByteFile::System::OpenForWriting(const std::wstring& path, std::string& cause) {
    name = HoldName(path);
    if (name == nullptr)
        return ERROR_SHARING_VIOLATION; // another writer is creating it
    // Opening the target for writing is also the test that we may write it: a read-only file,
    // one we have no right to, or one another program holds is refused here.
    targetPath = path;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return ERROR_ACCESS_DENIED; // as Windows answers; Wine lets root write it
    const auto openTarget = [&] {
        return ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    target = openTarget();
    int error = target == INVALID_HANDLE_VALUE ? LastError() : 0;
    if (error == ERROR_FILE_NOT_FOUND) {
        std::string ignored; // should it stay where it is, this save makes the file anew
        if (PutLeftoverInPlace(path, ignored) == 0) {
            target = openTarget();
            error = target == INVALID_HANDLE_VALUE ? LastError() : 0;
        }
    }
    if (error == 0) {
        if (!IsRegularFile(target))
            return ERROR_ACCESS_DENIED;
        targetExisted = true;
        targetPath = FinalPathOf(target, path);
        if (const int recovery = RecoverInterruptedRewrite(target, targetPath, cause))
            return recovery;
        RemoveStaleTemporaries(targetPath);
    } else if (error != ERROR_FILE_NOT_FOUND) {
        return error; // held, no access, a folder, or no such folder
    }

    // A new target whose name is so long that its hidden file's is cut: whether the system
    // takes the name is asked first, as the hidden file tells nothing of it.
    if (!targetExisted && TemporaryPrefix(path).size() < SplitPath(path).name.size() + 2)
        if (const int refused = WhyNotMade(path))
            return refused;
    error = CreateTemporary();
    if (error == 0 && targetExisted && !CarryOver(target, file)) {
        // The target's security cannot be given to a new file: only an in-place rewrite keeps it.
        CloseIfOpen(file); // still marked for deletion
        tempPath.clear();
        error = ERROR_ACCESS_DENIED;
    }
    if (error == ERROR_ACCESS_DENIED && targetExisted)
        return StartInPlace(cause); // the folder refuses new files, the target may be written
    if (error != 0 && !targetExisted) {
        // Say why the target itself cannot be made, where that is the reason.
        if (const int refused = WhyNotMade(path))
            return refused;
    }
    return error;
}

int CByteFile::System::CreateTemporary() {
    if (Win32FileHooks::Armed().folderRefusesNewFiles)
        return ERROR_ACCESS_DENIED;
    for (unsigned attempt = 0;; ++attempt) {
        const std::wstring temp = TemporaryName(targetPath, attempt);
        HANDLE created = ::CreateFileW(
            temp.c_str(), GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC | WRITE_OWNER, 0,
            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created != INVALID_HANDLE_VALUE) {
            file = created;
            tempPath = temp;
            // Marked for deletion until Close keeps it: should the program be killed, the
            // system removes the file as it closes the handle.
            SetDeletePending(created, true);
            Step("temporary created");
            return 0;
        }
        const int error = LastError();
        if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt == 100)
            return error;
    }
}

// A complete, synced copy of the old bytes first; only then is the target emptied for the new.
int CByteFile::System::StartInPlace(std::string& cause) {
    oldCopyPath = OldCopyPath(targetPath);
    if (oldCopyPath.empty())
        return ERROR_ENVVAR_NOT_FOUND; // no state folder of the user's to keep the copy in
    const std::wstring folder = SplitPath(oldCopyPath).folder;
    const std::wstring parent = SplitPath(folder.substr(0, folder.size() - 1)).folder;
    ::CreateDirectoryW(parent.c_str(), nullptr);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    oldCopy = ::CreateFileW(oldCopyPath.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    int error = oldCopy == INVALID_HANDLE_VALUE ? LastError() : 0;
    if (error == 0) {
        Step("copy created");
        error = WriteOldCopy(target, targetPath, oldCopy);
    }
    if (error == 0) {
        Step("copy synced");
        error = SeekTo(target, 0);
    }
    if (error == 0 && !::SetEndOfFile(target))
        error = LastError();
    if (error != 0) {
        if (oldCopy != INVALID_HANDLE_VALUE)
            SetDeletePending(oldCopy, true); // the target is as it was
        CloseIfOpen(oldCopy);
        // The copy's folder is named, as a full disk there is not the target's.
        cause = SystemErrorText(error) + " (" + Utf8FromUtf16(folder) + ")";
        return error;
    }
    Step("target emptied");
    inPlace = true;
    file = target;
    target = INVALID_HANDLE_VALUE;
    return 0;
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
    Step("bytes handed over");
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
    Step("synced");
    unsynced_ = false;
}

// The finished, closed replacement takes the target's name in one rename. Another program
// that has the target (or the replacement, as a virus scanner may) open for a moment makes the
// rename fail, so it is tried again for a while.
int CByteFile::System::PutInPlace() {
    constexpr ULONGLONG kPatience = 2000; // milliseconds
    const ULONGLONG start = ::GetTickCount64();
    for (;;) {
        if (::MoveFileExW(tempPath.c_str(), targetPath.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return 0;
        const int error = LastError();
        const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                          error == ERROR_LOCK_VIOLATION;
        if (!held || ::GetTickCount64() - start > kPatience)
            return error;
        ::Sleep(20);
    }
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

    if (s.inPlace) {
        // The new bytes are on disk: the copy of the old ones goes, and with it the save is
        // done. Should it not go, the old bytes would come back at the next open, so the save
        // has failed, and Discard puts them back now.
        if (!SetDeletePending(s.oldCopy, true))
            Fail("Closing", LastError());
        CloseIfOpen(s.oldCopy);
        Step("copy removed");
        s.inPlace = false;
        CloseIfOpen(s.file);
        s.LetGoOfName();
        open_ = false;
        return;
    }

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
    CloseIfOpen(s.target);
    Step("closed");
    if (const int error = s.PutInPlace()) {
        // The rename replaces all or nothing, so the target is as it was; should it be gone
        // (another program removed it), the new bytes are the only copy left: the hidden file
        // stays, and the next open of the target puts it in place.
        if (::GetFileAttributesW(s.targetPath.c_str()) == INVALID_FILE_ATTRIBUTES)
            s.tempPath.clear();
        Fail("Renaming", error);
    }
    Step("renamed");
    s.tempPath.clear();
    s.LetGoOfName();
    open_ = false;
}

int CByteFile::System::PutOldBytesBackInPlace() {
    if (FileFaults::Fires(FileFaults::Armed().failRestore))
        return SystemErrorNumber::kWriteFault;
    const int error = PutOldBytesBack(oldCopy, file, targetPath);
    return error == kCopyIncomplete ? ERROR_FILE_CORRUPT : error;
}

void CByteFile::Discard() {
    System& s = *system_;
    int restoreError = 0;
    if (s.inPlace) {
        restoreError = s.PutOldBytesBackInPlace();
        if (restoreError == 0)
            SetDeletePending(s.oldCopy, true);
        CloseIfOpen(s.oldCopy); // kept when the old bytes could not go back
        s.inPlace = false;
    }
    CloseIfOpen(s.file);
    if (!s.tempPath.empty()) {
        ::DeleteFileW(s.tempPath.c_str());
        s.tempPath.clear();
    }
    unsynced_ = false;
    open_ = false;
    ReleaseSystem();
    bufferPos_ = bufferEnd_ = 0;
    if (restoreError != 0)
        throw FileError("Restoring the old content from " + Utf8FromUtf16(s.oldCopyPath),
                        restoreError, path_);
}

void CByteFile::ReleaseSystem() {
    CloseIfOpen(system_->target);
    CloseIfOpen(system_->oldCopy);
    system_->LetGoOfName();
    system_->targetExisted = false;
}

Win32FileHooks& Win32FileHooks::Armed() {
    static Win32FileHooks hooks;
    return hooks;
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
    std::string words = length > 0 ? Utf8FromUtf16(std::wstring_view(text, length)) : std::string();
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

std::vector<std::string> FileNamesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::wstring systemFolder;
    if (!SystemPath(folder.empty() ? std::string(".") : folder, systemFolder))
        return names;
    if (!systemFolder.empty() && systemFolder.back() != L'\\' && systemFolder.back() != L'/')
        systemFolder += L'\\';
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW((systemFolder + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0)
            names.push_back(Utf8FromUtf16(found.cFileName));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

bool RemoveFile(const std::string& path, std::string& cause) {
    std::wstring systemPath;
    if (!SystemPath(path, systemPath)) {
        cause = SystemErrorText(ERROR_INVALID_NAME);
        return false;
    }
    if (::DeleteFileW(systemPath.c_str()))
        return true;
    cause = SystemErrorText(static_cast<int>(::GetLastError()));
    return false;
}

bool MakeFolders(const std::string& path, std::string& cause) {
    std::wstring systemPath;
    if (!SystemPath(path, systemPath)) {
        cause = SystemErrorText(ERROR_INVALID_NAME);
        return false;
    }
    // Each folder below the volume, from the top down (\\?\C:\ or \\?\UNC\server\share\).
    std::size_t start = systemPath.find(L'\\', 4);
    if (systemPath.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        start = systemPath.find(L'\\', systemPath.find(L'\\', 8) + 1);
    while (start != std::wstring::npos) {
        const std::size_t end = systemPath.find(L'\\', start + 1);
        const std::wstring folder = systemPath.substr(0, end);
        if (folder.size() > start + 1 && !::CreateDirectoryW(folder.c_str(), nullptr) &&
            ::GetLastError() != ERROR_ALREADY_EXISTS) {
            cause = SystemErrorText(static_cast<int>(::GetLastError()));
            return false;
        }
        start = end;
    }
    const DWORD attributes = ::GetFileAttributesW(systemPath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return true;
    cause = SystemErrorText(ERROR_DIRECTORY);
    return false;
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
