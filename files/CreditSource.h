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
    // Up to `size` (at most kMostPeeked) of the next bytes without taking them, fewer only at
    // the end: what the file is, before it is read.
    static constexpr std::size_t kMostPeeked = 16;
    virtual std::size_t Peek(void* buffer, std::size_t size) = 0;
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
    std::size_t Peek(void* buffer, std::size_t size) override;
    void Close() override;

  private:
    CByteFile& file_;
    // The bytes Peek took from the file, which Read hands out first.
    u8 peeked_[kMostPeeked] = {};
    std::size_t peekedFrom_ = 0;
    std::size_t peekedEnd_ = 0;
};

// Bytes in memory; they stay the caller's and must outlive the source.
class CMemorySource final : public ICreditSource {
  public:
    explicit CMemorySource(const std::vector<u8>& bytes) : bytes_(bytes) {}
    std::size_t Read(void* buffer, std::size_t size) override;
    std::uint64_t GetPosition() const override { return position_; }
    std::uint64_t GetLength() const override { return bytes_.size(); }
    std::size_t Peek(void* buffer, std::size_t size) override;
    void Close() override {}

  private:
    const std::vector<u8>& bytes_;
    std::size_t position_ = 0;
};
