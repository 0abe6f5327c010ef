// The parts of the file layer that every platform shares: the error, the test faults and the
// buffering. Each platform's source file (linux/, win32/) defines the rest.

#include "ByteFile.h"

#include "SystemError.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

// ---- FileError ----

FileError::FileError(std::string operation, int errorNumber, std::string path)
    : std::runtime_error(operation + " failed on " + path + ": " + SystemErrorText(errorNumber)),
      operation_(std::move(operation)), errorNumber_(errorNumber), path_(std::move(path)) {}

std::string FileError::Cause() const {
    return SystemErrorText(errorNumber_);
}

FileFaults& FileFaults::Armed() {
    static FileFaults faults;
    return faults;
}

// ---- CByteFile, the parts every platform shares ----

void CByteFile::StartOpen(const std::string& path, Mode mode) {
    path_ = path;
    mode_ = mode;
    openErrorNumber_ = 0;
    openFailureCause_.clear();
    keptCopyRead_.clear();
    bufferPos_ = bufferEnd_ = 0;
    systemPos_ = 0;
    unsynced_ = false;
    lengthKnown_ = false;
}

bool CByteFile::RefuseOpen(int errorNumber, std::string cause) {
    openErrorNumber_ = errorNumber;
    openFailureCause_ =
        cause.empty() && errorNumber != 0 ? SystemErrorText(errorNumber) : std::move(cause);
    return false;
}

bool FileFaults::Fires(bool& flag) {
    if (!flag)
        return false;
    flag = false;
    return true;
}

bool FileFaults::FiresAtCall(std::size_t& countdown) {
    if (countdown == 0)
        return false;
    return --countdown == 0;
}

void CByteFile::Fail(const char* operation, int errorNumber) const {
    throw FileError(operation, errorNumber, path_);
}

// ---- Buffering: the same on every platform, over its SystemRead, SystemWrite, SystemLength ----

void CByteFile::FillBuffer() {
    bufferPos_ = bufferEnd_ = 0;
    const std::size_t got = SystemRead(buffer_.data(), buffer_.size());
    bufferEnd_ = got;
    systemPos_ += got;
}

std::size_t CByteFile::Read(void* buffer, std::size_t size) {
    if (!IsOpen() || mode_ != Mode::Read)
        Fail("Reading", SystemErrorNumber::kNotOpen);
    if (FileFaults::FiresAtCall(FileFaults::Armed().failReadCall))
        Fail("Reading", SystemErrorNumber::kReadFault);
    if (FileFaults::FiresAtCall(FileFaults::Armed().shortReadCall))
        size /= 2;
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        if (bufferPos_ == bufferEnd_) {
            FillBuffer();
            if (bufferEnd_ == 0)
                break; // end of file
        }
        const std::size_t take = std::min(size - done, bufferEnd_ - bufferPos_);
        std::memcpy(out + done, buffer_.data() + bufferPos_, take);
        bufferPos_ += take;
        done += take;
    }
    return done;
}

void CByteFile::Write(const void* buffer, std::size_t size) {
    if (!IsOpen() || mode_ != Mode::Write)
        Fail("Writing", SystemErrorNumber::kNotOpen);
    if (FileFaults::FiresAtCall(FileFaults::Armed().failWriteCall))
        Fail("Writing", SystemErrorNumber::kDiskFull);
    const auto* in = static_cast<const unsigned char*>(buffer);
    while (size > 0) {
        if (bufferEnd_ == buffer_.size()) {
            // A write may start with a small buffer (most files written are small); it grows
            // to the full size as the bytes come.
            bool grown = false;
            if (buffer_.size() < kBufferSize) {
                try {
                    buffer_.resize(std::min(buffer_.size() * 4, kBufferSize));
                    grown = true;
                } catch (const std::bad_alloc&) {
                    // Writing on with the smaller buffer costs a few more system calls only.
                }
            }
            if (!grown)
                FlushBuffer();
        }
        const std::size_t take = std::min(size, buffer_.size() - bufferEnd_);
        std::memcpy(buffer_.data() + bufferEnd_, in, take);
        bufferEnd_ += take;
        in += take;
        size -= take;
    }
}

void CByteFile::FlushBuffer() {
    if (!IsOpen() || mode_ != Mode::Write)
        return;
    if (FileFaults::Fires(FileFaults::Armed().failFlush))
        Fail("Writing", SystemErrorNumber::kDiskFull);
    std::size_t done = 0;
    while (done < bufferEnd_) {
        const std::size_t put = SystemWrite(buffer_.data() + done, bufferEnd_ - done);
        if (put == 0)
            Fail("Writing", SystemErrorNumber::kDiskFull);
        done += put;
        systemPos_ += put;
        unsynced_ = true;
    }
    bufferEnd_ = 0;
}

std::uint64_t CByteFile::GetPosition() const {
    if (!IsOpen())
        Fail("Seeking", SystemErrorNumber::kNotOpen);
    if (mode_ == Mode::Read)
        return systemPos_ - (bufferEnd_ - bufferPos_);
    return systemPos_ + bufferEnd_;
}

std::uint64_t CByteFile::GetLength() const {
    if (!IsOpen())
        Fail("Seeking", SystemErrorNumber::kNotOpen);
    // Readers ask before every record. Far from the end the answer cannot matter unless the
    // file shrank by more than a buffer while we hold it, and then the next read comes up short
    // and says so; so the system is asked again only within a buffer of the length last seen,
    // and there only once something was read from the system since it was last asked (until
    // then we have learnt nothing new of the file; a small file is read in one go).
    if (mode_ == Mode::Read && lengthKnown_ &&
        ((lengthSeen_ >= kBufferSize && GetPosition() < lengthSeen_ - kBufferSize) ||
         lengthAskedAt_ == systemPos_))
        return lengthSeen_;
    const std::uint64_t length = SystemLength();
    if (mode_ == Mode::Read) {
        lengthSeen_ = length;
        lengthAskedAt_ = systemPos_;
        lengthKnown_ = true;
        return length;
    }
    return std::max(length, GetPosition());
}
