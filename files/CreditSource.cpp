#include "CreditSource.h"

#include "ByteFile.h"

#include <algorithm>
#include <cstring>

std::size_t CFileSource::Read(void* buffer, std::size_t size) {
    if (peeked_ < 0 || size == 0)
        return file_.Read(buffer, size);
    auto* bytes = static_cast<u8*>(buffer);
    bytes[0] = static_cast<u8>(peeked_);
    peeked_ = -2;
    return 1 + (size > 1 ? file_.Read(bytes + 1, size - 1) : 0);
}

std::uint64_t CFileSource::GetPosition() const {
    return file_.GetPosition() - (peeked_ >= 0 ? 1 : 0);
}

std::uint64_t CFileSource::GetLength() const {
    return file_.GetLength();
}

int CFileSource::PeekByte() {
    if (peeked_ == -2) {
        u8 byte = 0;
        peeked_ = file_.Read(&byte, 1) == 1 ? byte : -1;
    }
    return peeked_;
}

void CFileSource::Close() {
    peeked_ = -2;
    file_.Close();
}

std::size_t CMemorySource::Read(void* buffer, std::size_t size) {
    const std::size_t n = std::min(size, bytes_.size() - position_);
    if (n > 0)
        std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
}
