#pragma once
// The one place that talks to the operating system about files.
//
// A file is opened for one operation and held exclusively meanwhile (an advisory lock taken
// without waiting, so a second opener that asks the same way is refused at once); a file that
// is to be written is held from the moment it is chosen, even while it does not exist yet.
// Reads and writes are buffered. Only regular files are opened; nothing blocks. A file opened
// for writing is written to a temporary file and only put in place of the target by Close, so
// a failed or interrupted write never costs the user the file that was there before. Where the
// target cannot be replaced as a whole (its folder is not writable, or it has other hard links)
// it is rewritten in place, with a complete copy of the old bytes kept aside until the new ones
// are on disk and put back if anything fails.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A failing system call of the file layer: what failed, why, and on which file.
class FileError : public std::runtime_error {
  public:
    FileError(std::string operation, int errorNumber, std::string path);
    const std::string& Operation() const { return operation_; }
    int ErrorNumber() const { return errorNumber_; }
    const std::string& Path() const { return path_; }
    std::string Cause() const; // the system's words for the error number

  private:
    std::string operation_;
    int errorNumber_;
    std::string path_;
};

// Test hooks that make the file layer fail at a chosen point, as a full disk or a broken
// device would. All off by default; each fires once and disarms itself.
struct FileFaults {
    std::size_t failWriteCall = 0; // the n-th Write call from arming (1 = the next) fails
    bool failFlush = false;        // handing buffered bytes to the system fails
    bool failSync = false;         // forcing the bytes to disk fails
    bool failRename = false;       // putting the finished file in place fails
    bool failClose = false;        // closing fails
    std::size_t failReadCall = 0;  // the n-th Read call fails at the system level
    std::size_t shortReadCall = 0; // the n-th Read call returns fewer bytes, as at a file's end
    bool failRestore = false;      // putting back the old bytes of an in-place rewrite fails
    // Stays on until disarmed: the file system offers no unnamed temporary files, so the
    // replacement is written under a hidden name beside the target.
    bool noUnnamedTemporary = false;
    // POSIX. The n-th step a save takes on disk (each write, sync, truncation, link, rename
    // and removal) kills the process just before it, as a crash there would: by SIGKILL, or by
    // the signal `killSignal` names.
    std::size_t killAtStep = 0;
    int killSignal = 0;
    // POSIX, stays on until disarmed: a file system with only the plainest calls (FAT through
    // FUSE): no hard links, no rename that refuses to replace, no owners, rights or attributes.
    bool bareFileSystem = false;

    static FileFaults& Armed();
    static void DisarmAll() { Armed() = FileFaults{}; }
    // Whether an armed fault fires now; a fault that fires disarms itself.
    static bool Fires(bool& flag);
    static bool FiresAtCall(std::size_t& countdown);
};

class CByteFile {
  public:
    enum class Mode { Read, Write };
    // The bytes asked of the system at a time, reading or writing a file that is not small.
    static constexpr std::size_t kBufferSize = std::size_t{64} * 1024;

    CByteFile();
    ~CByteFile(); // an unfinished write is discarded: the target keeps its old content
    CByteFile(const CByteFile&) = delete;
    CByteFile& operator=(const CByteFile&) = delete;

    // False when the file cannot be opened: missing, no access, not a regular file (a folder,
    // a pipe, a device), or held by another opener. Reading opens an existing file; writing
    // creates the target or replaces it on Close. A symbolic link is followed: writing
    // replaces (or creates) the file it names and keeps the link; a loop of links is refused.
    bool Open(const std::string& path, Mode mode);
    bool IsOpen() const { return open_; }
    const std::string& Path() const { return path_; }

    // Why the last Open failed: the system's error number and its words (0 and empty when the
    // last Open succeeded or nothing was tried).
    int OpenErrorNumber() const { return openErrorNumber_; }
    std::string OpenFailureCause() const { return openFailureCause_; }
    // Reading: the copy that the bytes are read from instead of the file, where a save of it
    // that was interrupted kept its old bytes and they could not be put back (the file may not
    // be written now, or another reader has it); empty otherwise.
    const std::string& KeptCopyRead() const { return keptCopyRead_; }

    // The bytes actually read, fewer than asked only at the end of the file.
    std::size_t Read(void* buffer, std::size_t size);
    // Writes every byte or raises FileError.
    void Write(const void* buffer, std::size_t size);

    std::uint64_t GetPosition() const;
    std::uint64_t GetLength() const;

    // Hands the buffered bytes to the system (writes only).
    void FlushBuffer();
    // FlushBuffer, then forces the bytes to disk.
    void Flush();
    // Writing: flushes, syncs (unless Flush just did) and puts the file in place of the
    // target. Reading: closes. Closing a file that is not open does nothing. On failure the
    // target is left as it was. Once the new file is in place the save has happened: a late
    // error of the system while letting go of the file is not reported.
    void Close();
    // Writing: throws the new bytes away and leaves the target as it was. Raises only when an
    // in-place rewrite cannot put the old bytes back (FileError with the operation
    // "Restoring", naming the copy of the old bytes that is kept).
    void Discard();

  private:
    void FillBuffer();
    [[noreturn]] void Fail(const char* operation, int errorNumber) const;
    // The platform's calls beneath the buffering, each defined in its source file. Failures
    // raise FileError. A read gives 0 at the end of the file; a write gives the bytes the
    // system took, 0 when it took none.
    std::size_t SystemRead(void* into, std::size_t size);
    std::size_t SystemWrite(const void* from, std::size_t size);
    std::uint64_t SystemLength() const;
    // Records why Open failed and returns false.
    bool RefuseOpen(int errorNumber, std::string cause = {});
    // What every Open does first: the request noted, the last failure and the buffering reset.
    void StartOpen(const std::string& path, Mode mode);
    void PutBackAfterFailure();

    // What only one platform needs (descriptors or handles, the temporary file, the lock);
    // each platform's source file defines it.
    struct System;
    void ReleaseSystem();

    std::string path_; // what the caller asked for
    Mode mode_ = Mode::Read;
    bool open_ = false;
    int openErrorNumber_ = 0;
    std::string openFailureCause_;
    std::string keptCopyRead_;
    std::unique_ptr<System> system_;
    std::vector<unsigned char> buffer_;
    std::size_t bufferPos_ = 0;   // reading: next byte to hand out
    std::size_t bufferEnd_ = 0;   // reading: end of valid bytes; writing: bytes waiting
    std::uint64_t systemPos_ = 0; // position of the system's file offset
    bool unsynced_ = false;       // writing: bytes handed to the system since the last sync
    // Reading: the length the system last gave, reused far from the end (see GetLength).
    mutable std::uint64_t lengthSeen_ = 0;
    mutable bool lengthKnown_ = false;
    mutable std::uint64_t lengthAskedAt_ = 0; // systemPos_ when the length was last asked
};

// True when something exists at the path.
bool PathExists(const std::string& path);

// The names of the regular files in `folder` (with or without its separator; empty for the
// current folder), links followed, as the system keeps them (on POSIX the bytes of the name,
// whatever their encoding), in no fixed order; none when it cannot be read.
std::vector<std::string> FileNamesIn(const std::string& folder);
// Removes one file; false with the system's words in `cause` when it could not.
bool RemoveFile(const std::string& path, std::string& cause);
// Makes the folder with every missing folder above it; true when it is there, else false with
// the system's words in `cause`.
bool MakeFolders(const std::string& path, std::string& cause);

// The file that a write to `path` replaces or creates, found as Open finds it: symbolic links
// followed to their end (a dangling link names the file to create). The path itself where it
// names no link, or where its links cannot be followed (Open then refuses it).
std::string WrittenPath(const std::string& path);
