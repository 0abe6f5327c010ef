#include "CreditRecord.h"

#include <algorithm>
#include <cstring>

namespace {

// The layouts agree byte for byte on the first 38 bytes, so the prefix travels as one block.
template <typename Dst, typename Src> void CopyPrefix(Dst* dst, const Src* src) {
    std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), kCommonPrefixSize);
}

template <typename Record> bool IsEmptyLayout(const Record* record) {
    if (record == nullptr)
        return true;
    if (record->uploadedLow != 0u || record->uploadedHigh != 0u)
        return false;
    if (record->downloadedLow != 0u || record->downloadedHigh != 0u)
        return false;
    if (std::any_of(record->userHash.begin(), record->userHash.end(), [](u8 b) { return b != 0; }))
        return false;
    return !HasSui(record->sui);
}

} // namespace

bool HasSui(const SuiBlock& sui) {
    return std::any_of(sui.begin(), sui.end(), [](u8 b) { return b != 0; });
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

bool IsEmptyRecord(const CreditRecord* record) { return IsEmptyLayout(record); }
bool IsEmptyRecord(const NewMetRecord* record) { return IsEmptyLayout(record); }
bool IsEmptyRecord(const NativeRecord* record) { return IsEmptyLayout(record); }
