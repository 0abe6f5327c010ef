/*
 * Feeds the credit file readers from an open file or from memory, in order and with a look ahead
 * that takes nothing. A file has to be read to be looked at, so its Peek parks the bytes in
 * peeked_ and Read hands them out before it goes back to the file. Memory needs no such store: its
 * Peek just leaves position_ alone.
 */
#include "CreditSource.h"

#include "ByteFile.h"

#include <algorithm>
#include <cstring>

std::size_t CFileSource::Read(void* buffer, std::size_t size) {
    auto* bytes = static_cast<u8*>(buffer);
    const std::size_t fromPeek = std::min(size, peekedEnd_ - peekedFrom_);
    if (fromPeek > 0)
        std::memcpy(bytes, peeked_ + peekedFrom_, fromPeek);
    peekedFrom_ += fromPeek;
    return fromPeek + (size > fromPeek ? file_.Read(bytes + fromPeek, size - fromPeek) : 0);
}

std::uint64_t CFileSource::GetPosition() const {
    // After a Peek of 16 and a Read of 1 the file stands at 16 with 15 bytes still held, so this
    // gives 1.
    return file_.GetPosition() - (peekedEnd_ - peekedFrom_);
}

std::uint64_t CFileSource::GetLength() const {
    return file_.GetLength();
}

std::size_t CFileSource::Peek(void* buffer, std::size_t size) {
    size = std::min(size, kMostPeeked);
    // Keep what is peeked already at the front and fill up behind it.
    const std::size_t held = peekedEnd_ - peekedFrom_;
    // The two ranges can overlap, which memcpy does not allow.
    std::memmove(peeked_, peeked_ + peekedFrom_, held);
    peekedFrom_ = 0;
    peekedEnd_ = held;
    if (held < size)
        peekedEnd_ += file_.Read(peeked_ + held, size - held);
    const std::size_t n = std::min(size, peekedEnd_);
    std::memcpy(buffer, peeked_, n);
    return n;
}

void CFileSource::Close() {
    peekedFrom_ = peekedEnd_ = 0;
    file_.Close();
}

std::size_t CMemorySource::Read(void* buffer, std::size_t size) {
    const std::size_t n = std::min(size, bytes_.size() - position_);
    if (n > 0)
        std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
}

std::size_t CMemorySource::Peek(void* buffer, std::size_t size) {
    const std::size_t n = std::min({size, kMostPeeked, bytes_.size() - position_});
    if (n > 0)
        std::memcpy(buffer, bytes_.data() + position_, n);
    return n;
}
