/*
 * Turns the on-disk credit records into the in-memory one and back, tests records for emptiness
 * and SUI data, and writes bytes as hex. Each conversion copies the shared prefix as one block,
 * then assigns whatever later fields both sides have one by one, since their offsets differ
 * between layouts. The emptiness test and HasSui rest on the same word-wise scan for non-zero
 * bytes. Nothing here keeps state between calls.
 */
#include "CreditRecord.h"

#include <algorithm>
#include <cstring>

namespace {

// The layouts agree byte for byte on the first 38 bytes, so the prefix travels as one block.
template <typename Dst, typename Src> void CopyPrefix(Dst* dst, const Src* src) {
    // The structs are trivially copyable, but their default constructors are not trivial; the void
    // casts keep compilers from warning about memcpy on them.
    std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), kCommonPrefixSize);
}

// Whether any of `size` bytes (a multiple of 8) is non-zero, a word at a time: every record
// read, merged and counted asks this of its SUI block, so it must not go byte by byte.
bool AnyNonZero(const u8* bytes, std::size_t size) {
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < size; i += 8) {
        std::uint64_t word;
        // Copied out because the SUI block starts at odd offsets such as 43, where a direct 64-bit
        // read would be misaligned.
        std::memcpy(&word, bytes + i, 8);
        any |= word;
    }
    return any != 0;
}

template <typename Record> bool IsEmptyLayout(const Record* record) {
    if (record == nullptr)
        return true;
    if (record->uploadedLow != 0u || record->uploadedHigh != 0u)
        return false;
    if (record->downloadedLow != 0u || record->downloadedHigh != 0u)
        return false;
    if (AnyNonZero(record->userHash.data(), record->userHash.size()))
        return false;
    return !HasSui(record->sui);
}

} // namespace

// AnyNonZero reads eight bytes per step, so a size of 20 would make its last read run 4 bytes past
// the end.
static_assert(sizeof(UserHash) % 8 == 0 && sizeof(SuiBlock) % 8 == 0);

bool HasSui(const SuiBlock& sui) {
    return AnyNonZero(sui.data(), sui.size());
}

void FromOldMet(CreditRecord* dst, const OldMetRecord* src) {
    if (dst == nullptr || src == nullptr)
        return;
    *dst = CreditRecord{};
    CopyPrefix(dst, src);
}

void FromNewMet(CreditRecord* dst, const NewMetRecord* src) {
    if (dst == nullptr || src == nullptr)
        return;
    *dst = CreditRecord{};
    CopyPrefix(dst, src);
    // This layout has no tip, so tip keeps the zero from the clearing above.
    dst->suiSize = src->suiSize;
    dst->sui = src->sui;
}

void FromNative(CreditRecord* dst, const NativeRecord* src) {
    if (dst == nullptr || src == nullptr)
        return;
    *dst = CreditRecord{};
    CopyPrefix(dst, src);
    dst->tip = src->tip;
    dst->suiSize = src->suiSize;
    dst->sui = src->sui;
}

void ToOldMet(OldMetRecord* dst, const CreditRecord* src) {
    if (dst == nullptr || src == nullptr)
        return;
    CopyPrefix(dst, src);
}

void ToNewMet(NewMetRecord* dst, const CreditRecord* src) {
    if (dst == nullptr || src == nullptr)
        return;
    CopyPrefix(dst, src);
    dst->suiSize = src->suiSize;
    dst->sui = src->sui;
}

void ToNative(NativeRecord* dst, const CreditRecord* src) {
    if (dst == nullptr || src == nullptr)
        return;
    CopyPrefix(dst, src);
    dst->tip = src->tip;
    dst->suiSize = src->suiSize;
    dst->sui = src->sui;
}

bool IsEmptyRecord(const CreditRecord* record) {
    return IsEmptyLayout(record);
}
bool IsEmptyRecord(const NewMetRecord* record) {
    return IsEmptyLayout(record);
}
bool IsEmptyRecord(const NativeRecord* record) {
    return IsEmptyLayout(record);
}

void HexInto(char* out, const u8* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < size; ++i) {
        // High nibble first: 0xA5 becomes 'a', then '5'.
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
}

std::string HexOf(const u8* bytes, std::size_t size) {
    std::string text(2 * size, '\0');
    HexInto(text.data(), bytes, size);
    return text;
}
