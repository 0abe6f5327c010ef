#pragma once
// The credit record and its three on-disk layouts. Every layout is a byte-exact image of the
// bytes on disk: integers are stored little-endian whatever the host, and no field is padded,
// so a record can be copied to or from a file buffer with memcpy.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// An unsigned little-endian integer of N bytes, stored as bytes so that it has alignment 1.
template <typename T> struct LittleEndian {
    std::array<std::uint8_t, sizeof(T)> bytes{};

    constexpr LittleEndian() = default;
    constexpr LittleEndian(T value) { *this = value; }

    constexpr operator T() const {
        T value = 0;
        for (std::size_t i = sizeof(T); i-- > 0;)
            value = static_cast<T>((value << 8) | bytes[i]);
        return value;
    }
    constexpr LittleEndian& operator=(T value) {
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
        return *this;
    }
};

using u8 = std::uint8_t;
using LeU16 = LittleEndian<std::uint16_t>;
using LeU32 = LittleEndian<std::uint32_t>;

using UserHash = std::array<u8, 16>;
using SuiBlock = std::array<u8, 80>;

// The one in-memory form of a credit record (123 bytes): every field that some layout reads or
// writes, and nothing else, so that a store of millions of records costs no more than it must.
struct CreditRecord {
    UserHash userHash;
    LeU32 uploadedLow;
    LeU32 downloadedLow;
    LeU32 lastSeen;
    LeU32 uploadedHigh;
    LeU32 downloadedHigh;
    LeU16 reserved;
    LeU32 tip;
    u8 suiSize;
    SuiBlock sui;
};

// eMule clients.met before 0.29b (version byte 0x11): the common 38-byte prefix alone.
struct OldMetRecord {
    UserHash userHash;
    LeU32 uploadedLow;
    LeU32 downloadedLow;
    LeU32 lastSeen;
    LeU32 uploadedHigh;
    LeU32 downloadedHigh;
    LeU16 reserved;
};

// eMule clients.met from 0.29b on (version byte 0x12).
struct NewMetRecord {
    UserHash userHash;
    LeU32 uploadedLow;
    LeU32 downloadedLow;
    LeU32 lastSeen;
    LeU32 uploadedHigh;
    LeU32 downloadedHigh;
    LeU16 reserved;
    u8 suiSize;
    SuiBlock sui;
};

// A record of the native .rbk file.
struct NativeRecord {
    UserHash userHash;
    LeU32 uploadedLow;
    LeU32 downloadedLow;
    LeU32 lastSeen;
    LeU32 uploadedHigh;
    LeU32 downloadedHigh;
    LeU16 reserved;
    LeU32 tip;
    u8 suiSize;
    SuiBlock sui;
};

// The 24-byte header of the native .rbk file.
struct NativeHeader {
    std::array<char, 16> magic;
    LeU32 version;
    LeU32 recordCount;
};

// Every layout shares these first bytes, field for field.
inline constexpr std::size_t kCommonPrefixSize = 38;

static_assert(sizeof(CreditRecord) == 123 && alignof(CreditRecord) == 1);
static_assert(sizeof(OldMetRecord) == 38 && alignof(OldMetRecord) == 1);
static_assert(sizeof(NewMetRecord) == 119 && alignof(NewMetRecord) == 1);
static_assert(sizeof(NativeRecord) == 123 && alignof(NativeRecord) == 1);
static_assert(sizeof(NativeHeader) == 24 && alignof(NativeHeader) == 1);

#define RATIOBOOKS_PREFIX_AT(T)                                                                    \
    static_assert(offsetof(T, uploadedLow) == 16 && offsetof(T, downloadedLow) == 20 &&            \
                  offsetof(T, lastSeen) == 24 && offsetof(T, uploadedHigh) == 28 &&                \
                  offsetof(T, downloadedHigh) == 32 && offsetof(T, reserved) == 36)
RATIOBOOKS_PREFIX_AT(CreditRecord);
RATIOBOOKS_PREFIX_AT(OldMetRecord);
RATIOBOOKS_PREFIX_AT(NewMetRecord);
RATIOBOOKS_PREFIX_AT(NativeRecord);
#undef RATIOBOOKS_PREFIX_AT
static_assert(offsetof(CreditRecord, tip) == 38 && offsetof(CreditRecord, suiSize) == 42 &&
              offsetof(CreditRecord, sui) == 43);
static_assert(offsetof(NewMetRecord, suiSize) == 38 && offsetof(NewMetRecord, sui) == 39);
static_assert(offsetof(NativeRecord, tip) == 38 && offsetof(NativeRecord, suiSize) == 42 &&
              offsetof(NativeRecord, sui) == 43);
static_assert(offsetof(NativeHeader, version) == 16 && offsetof(NativeHeader, recordCount) == 20);

// Conversions between the in-memory record and the on-disk layouts. Each does nothing when the
// destination or the source is absent (null). Converting into a CreditRecord clears it first;
// converting out of one writes every byte of the destination and drops what has no room there.
void FromOldMet(CreditRecord* dst, const OldMetRecord* src);
void FromNewMet(CreditRecord* dst, const NewMetRecord* src);
void FromNative(CreditRecord* dst, const NativeRecord* src);
void ToOldMet(OldMetRecord* dst, const CreditRecord* src);
void ToNewMet(NewMetRecord* dst, const CreditRecord* src);
void ToNative(NativeRecord* dst, const CreditRecord* src);

// A record is empty when both totals are zero and its user hash and SUI block are all zero;
// lastSeen, reserved, tip and suiSize play no part. An absent record counts as empty.
bool IsEmptyRecord(const CreditRecord* record);
bool IsEmptyRecord(const NewMetRecord* record);
bool IsEmptyRecord(const NativeRecord* record);

bool HasSui(const SuiBlock& sui);

// The 64-bit totals, for display and reports.
inline std::uint64_t UploadedTotal(const CreditRecord& r) {
    return (std::uint64_t{r.uploadedHigh} << 32) | r.uploadedLow;
}
inline std::uint64_t DownloadedTotal(const CreditRecord& r) {
    return (std::uint64_t{r.downloadedHigh} << 32) | r.downloadedLow;
}

// The bytes as lower-case hexadecimal text, two digits each; HexInto writes the 2 * size
// characters to `out`, with no terminating zero.
std::string HexOf(const u8* bytes, std::size_t size);
void HexInto(char* out, const u8* bytes, std::size_t size);
