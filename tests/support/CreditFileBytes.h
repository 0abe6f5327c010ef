#pragma once
// The bytes of credit files, built in code from records, for every test program: native .rbk
// files, clients.met in both layouts and trusted.met. They are built with the record
// conversions of the core library; the golden input, the fuzz model and the benchmark generator
// build theirs independently on purpose.

#include "CreditFiles.h"
#include "CreditRecord.h"
#include "TempDir.h"
#include "TestRecords.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace CreditFileBytesDetail {
inline void Append(std::vector<u8>& out, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const u8*>(data);
    out.insert(out.end(), bytes, bytes + size);
}
} // namespace CreditFileBytesDetail

// A clients.met of `version` (0x11 old layout, 0x12 new layout) whose header claims `count`
// records, which may differ from the records it holds.
inline std::vector<u8> MetFile(u8 version, std::uint32_t count,
                               const std::vector<CreditRecord>& records) {
    using CreditFileBytesDetail::Append;
    std::vector<u8> out{version};
    const LeU32 n = count;
    Append(out, &n, sizeof n);
    for (const CreditRecord& record : records) {
        if (version == 0x11) {
            OldMetRecord met;
            ToOldMet(&met, &record);
            Append(out, &met, sizeof met);
        } else {
            NewMetRecord met;
            ToNewMet(&met, &record);
            Append(out, &met, sizeof met);
        }
    }
    return out;
}

// A clients.met that claims the records it holds, unless `count` says otherwise.
inline std::vector<u8> NewMetBytes(const std::vector<CreditRecord>& records,
                                   std::optional<std::uint32_t> count = std::nullopt) {
    return MetFile(0x12, count.value_or(static_cast<std::uint32_t>(records.size())), records);
}

inline std::vector<u8> OldMetBytes(const std::vector<CreditRecord>& records,
                                   std::optional<std::uint32_t> count = std::nullopt) {
    return MetFile(0x11, count.value_or(static_cast<std::uint32_t>(records.size())), records);
}

// A trusted.met: one TIP value per record, no header.
inline std::vector<u8> TrustedBytes(const std::vector<std::uint32_t>& tips) {
    std::vector<u8> out;
    for (std::uint32_t tip : tips) {
        const LeU32 value = tip;
        CreditFileBytesDetail::Append(out, &value, sizeof value);
    }
    return out;
}

inline std::vector<u8> TrustedBytes(std::initializer_list<std::uint32_t> tips) {
    return TrustedBytes(std::vector<std::uint32_t>(tips));
}

// The trusted.met beside an old-layout file of `records`: their TIP values in order.
inline std::vector<u8> TrustedBytes(const std::vector<CreditRecord>& records) {
    std::vector<std::uint32_t> tips;
    for (const CreditRecord& record : records)
        tips.push_back(record.tip);
    return TrustedBytes(tips);
}

// A native header: the 11 bytes of `magic` (the signature with its zero), version 1, `count`.
inline std::vector<u8> NativeHeaderBytes(const char* magic, std::uint32_t count = 0) {
    NativeHeader header{};
    std::memcpy(header.magic.data(), magic, 11);
    header.version = 1;
    header.recordCount = count;
    return BytesOf(header);
}

inline std::vector<u8> NativeRecordBytes(const CreditRecord& record) {
    NativeRecord native;
    ToNative(&native, &record);
    return BytesOf(native);
}

// A native .rbk file holding `records`.
inline std::vector<u8> NativeBytes(const std::vector<CreditRecord>& records) {
    std::vector<u8> out =
        NativeHeaderBytes("TallnoxRBK", static_cast<std::uint32_t>(records.size()));
    for (const CreditRecord& record : records) {
        const auto bytes = NativeRecordBytes(record);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

// Whether the file at `path` is a native .rbk file, by its signature.
inline bool IsNativeFile(const std::string& path) {
    const std::vector<u8> bytes = ReadBytes(path);
    return HasNativeSignature(bytes.data(), bytes.size());
}

// `n` records with distinct keys, numbered from 1; every second one carries a SUI block, none a
// TIP.
inline std::vector<CreditRecord> SampleRecords(std::uint32_t n) {
    std::vector<CreditRecord> records;
    for (std::uint32_t i = 1; i <= n; ++i)
        records.push_back(MakeRecord({.hash = HashFor(i),
                                      .uploaded = 1000u * i,
                                      .downloaded = 7u * i,
                                      .lastSeen = 1000000u + i,
                                      .suiSize = static_cast<u8>(i % 2 ? 76 : 0),
                                      .suiFill = static_cast<u8>(i % 2 ? 0x5A : 0)}));
    return records;
}

// `count` distinct non-empty records from number `first`; every third has a SUI block, every
// second a TIP.
inline std::vector<CreditRecord> SomeRecords(std::uint32_t count, std::uint32_t first = 0) {
    std::vector<CreditRecord> out;
    for (std::uint32_t i = first; i < first + count; ++i)
        out.push_back(MakeRecord({.hash = HashFor(i),
                                  .uploaded = 1000u + i,
                                  .downloaded = std::uint64_t{i} << 32,
                                  .lastSeen = 500 + i,
                                  .tip = i % 2 ? i : 0,
                                  .suiSize = static_cast<u8>(i % 3 ? 0 : 80),
                                  .suiFill = static_cast<u8>(i % 3 ? 0 : i)}));
    return out;
}
