#pragma once
// Where a reader of credit files takes its bytes from: a file opened for the one operation, or
// bytes already in memory (standard input, which can be read only once). The readers ask the
// same three things of either, so a file is read the same way wherever its bytes come from.

#include "CreditRecord.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CByteFile;

class ICreditSource {
  public:
    virtual ~ICreditSource() = default;
    // The bytes actually read, fewer than asked only at the end. A failing system read raises
    // FileError.
    virtual std::size_t Read(void* buffer, std::size_t size) = 0;
    virtual std::uint64_t GetPosition() const = 0;
    virtual std::uint64_t GetLength() const = 0;
    // The next byte without taking it, or -1 at the end: what the file is, before it is read.
    virtual int PeekByte() = 0;
    // Done with the bytes: a file is closed here (which may raise FileError), memory is kept.
    virtual void Close() = 0;
};

// An open CByteFile; the file stays the caller's.
class CFileSource final : public ICreditSource {
  public:
    explicit CFileSource(CByteFile& file) : file_(file) {}
    std::size_t Read(void* buffer, std::size_t size) override;
    std::uint64_t GetPosition() const override;
    std::uint64_t GetLength() const override;
    int PeekByte() override;
    void Close() override;

  private:
    CByteFile& file_;
    int peeked_ = -2; // the byte PeekByte took from the file and Read hands out first; -2: none
};

// Bytes in memory; they stay the caller's and must outlive the source.
class CMemorySource final : public ICreditSource {
  public:
    explicit CMemorySource(const std::vector<u8>& bytes) : bytes_(bytes) {}
    std::size_t Read(void* buffer, std::size_t size) override;
    std::uint64_t GetPosition() const override { return position_; }
    std::uint64_t GetLength() const override { return bytes_.size(); }
    int PeekByte() override { return position_ < bytes_.size() ? bytes_[position_] : -1; }
    void Close() override {}

  private:
    const std::vector<u8>& bytes_;
    std::size_t position_ = 0;
};
