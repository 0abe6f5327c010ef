#pragma once
// The one place that talks to the operating system about files.
//
// A file is opened for one operation and held exclusively meanwhile (an advisory lock taken
// without waiting, so a second opener that asks the same way is refused at once). Reads and
// writes are buffered. A file opened for writing is written to a temporary file beside the
// target and only renamed over it by Close, so a failed write never costs the user the file
// that was there before.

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

    static FileFaults& Armed();
    static void DisarmAll() { Armed() = FileFaults{}; }
};

class CByteFile {
  public:
    enum class Mode { Read, Write };

    CByteFile();
    ~CByteFile(); // an unfinished write is discarded: the target keeps its old content
    CByteFile(const CByteFile&) = delete;
    CByteFile& operator=(const CByteFile&) = delete;

    // False when the file cannot be opened: missing, no access, a folder, or held by another
    // opener. Reading opens an existing file; writing creates the target or replaces it on Close.
    bool Open(const std::string& path, Mode mode);
    bool IsOpen() const { return open_; }
    const std::string& Path() const { return path_; }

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
    // Writing: flushes, syncs and puts the file in place of the target. Reading: closes.
    // Closing a file that is not open does nothing. On failure the target is left as it was.
    void Close();
    // Writing: throws the temporary file away and leaves the target as it was. Never raises.
    void Discard();

  private:
    void FillBuffer();
    [[noreturn]] void Fail(const char* operation, int errorNumber) const;

    // What only one platform needs (descriptors or handles, the temporary file, the lock);
    // each platform's source file defines it.
    struct System;
    void ReleaseSystem();

    std::string path_; // what the caller asked for
    Mode mode_ = Mode::Read;
    bool open_ = false;
    std::unique_ptr<System> system_;
    std::vector<unsigned char> buffer_;
    std::size_t bufferPos_ = 0;   // reading: next byte to hand out
    std::size_t bufferEnd_ = 0;   // reading: end of valid bytes; writing: bytes waiting
    std::uint64_t systemPos_ = 0; // position of the system's file offset
    // Reading: the length the system last gave, reused far from the end (see GetLength).
    mutable std::uint64_t lengthSeen_ = 0;
    mutable bool lengthKnown_ = false;
};

// True when something exists at the path.
bool PathExists(const std::string& path);
