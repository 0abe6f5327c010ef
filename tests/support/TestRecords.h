/*
 * Builds credit records for tests from just the fields a test names. The hash helpers fill a
 * zeroed UserHash, RecordSpec supplies a default for the rest, and MakeRecord copies both into a
 * CreditRecord, whose memory BytesOf can hand out.
 */
#pragma once
// Small record builders shared by the test programs.

#include "CreditRecord.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Give no more bytes than a UserHash holds; those not given stay zero.
inline UserHash HashOf(std::initializer_list<int> leadingBytes) {
    UserHash h{};
    std::size_t i = 0;
    for (int b : leadingBytes)
        h[i++] = static_cast<u8>(b);
    return h;
}

// A distinct, non-empty hash for index n.
inline UserHash HashFor(std::uint32_t n) {
    UserHash h{};
    for (std::size_t i = 0; i < h.size(); ++i)
        h[i] = static_cast<u8>((n * 2654435761u) >> ((i % 4) * 8)) ^ static_cast<u8>(i * 37 + n);
    // Odd, so never zero, even for n = 0.
    h[15] = static_cast<u8>(n | 1);
    return h;
}

struct RecordSpec {
    UserHash hash{};
    std::uint64_t uploaded = 0;
    std::uint64_t downloaded = 0;
    std::uint32_t lastSeen = 0;
    std::uint16_t reserved = 0;
    std::uint32_t tip = 0;
    u8 suiSize = 0;
    u8 suiFill = 0; // every SUI byte takes this value
};

inline CreditRecord MakeRecord(const RecordSpec& s) {
    CreditRecord r{};
    r.userHash = s.hash;
    // A total is stored as two halves: 0x100000002 becomes low 2, high 1.
    r.uploadedLow = static_cast<std::uint32_t>(s.uploaded);
    r.uploadedHigh = static_cast<std::uint32_t>(s.uploaded >> 32);
    r.downloadedLow = static_cast<std::uint32_t>(s.downloaded);
    r.downloadedHigh = static_cast<std::uint32_t>(s.downloaded >> 32);
    r.lastSeen = s.lastSeen;
    r.reserved = s.reserved;
    r.tip = s.tip;
    r.suiSize = s.suiSize;
    r.sui.fill(s.suiFill);
    return r;
}

template <typename T> std::vector<u8> BytesOf(const T& value) {
    std::vector<u8> out(sizeof(T));
    std::memcpy(out.data(), &value, sizeof(T));
    return out;
}
