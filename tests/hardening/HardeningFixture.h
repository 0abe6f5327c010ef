#pragma once
// What the hardening tests share: a store with its state and a scripted user, pictures of the
// store and of the scratch folder taken before a failure and compared after it, and a second
// process that holds a file the way a second copy of this tool would.

#include "ByteFile.h"
#include "CreditFiles.h"
#include "ScriptedDocument.h"
#include "TempDir.h"
#include "TestRecords.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Every record in walk order, byte for byte, with the counters and flags.
struct StoreImage {
    std::vector<std::vector<u8>> records;
    CreditStats stats;
    bool hasData = false, isSaved = false, hasFileName = false;

    static StoreImage Of(const CCreditStore& store) {
        StoreImage s;
        store.ForEachRecord([&](const CreditRecord& r) { s.records.push_back(BytesOf(r)); });
        const CAppState& app = store.App();
        s.stats = app.stats;
        s.hasData = app.hasData;
        s.isSaved = app.isSaved;
        s.hasFileName = app.hasFileName;
        return s;
    }
    bool operator==(const StoreImage& o) const {
        return records == o.records && std::memcmp(&stats, &o.stats, sizeof stats) == 0 &&
               hasData == o.hasData && isSaved == o.isSaved && hasFileName == o.hasFileName;
    }
};

// Every entry of a folder with its bytes; temporary files show up as entries of their own.
inline std::map<std::string, std::vector<u8>> FolderImage(const TempDir& dir) {
    std::map<std::string, std::vector<u8>> out;
    for (const auto& name : dir.Entries())
        out[name] = ReadBytes(dir / name);
    return out;
}

inline void AppendBytes(std::vector<u8>& out, const void* data, std::size_t size) {
    const auto* b = static_cast<const u8*>(data);
    out.insert(out.end(), b, b + size);
}

inline std::vector<u8> NewMetBytes(const std::vector<CreditRecord>& records) {
    std::vector<u8> out{0x12};
    const LeU32 n = static_cast<std::uint32_t>(records.size());
    AppendBytes(out, &n, 4);
    for (const auto& r : records) {
        NewMetRecord m;
        ToNewMet(&m, &r);
        AppendBytes(out, &m, sizeof m);
    }
    return out;
}

inline std::vector<u8> OldMetBytes(const std::vector<CreditRecord>& records) {
    std::vector<u8> out{0x11};
    const LeU32 n = static_cast<std::uint32_t>(records.size());
    AppendBytes(out, &n, 4);
    for (const auto& r : records) {
        OldMetRecord m;
        ToOldMet(&m, &r);
        AppendBytes(out, &m, sizeof m);
    }
    return out;
}

inline std::vector<u8> TrustedBytes(const std::vector<CreditRecord>& records) {
    std::vector<u8> out;
    for (const auto& r : records)
        AppendBytes(out, &r.tip, 4);
    return out;
}

inline std::vector<u8> NativeBytes(const std::vector<CreditRecord>& records) {
    NativeHeader h{};
    std::memcpy(h.magic.data(), "TallnoxRBK", 11);
    h.version = 1;
    h.recordCount = static_cast<std::uint32_t>(records.size());
    std::vector<u8> out;
    AppendBytes(out, &h, sizeof h);
    for (const auto& r : records) {
        NativeRecord n;
        ToNative(&n, &r);
        AppendBytes(out, &n, sizeof n);
    }
    return out;
}

// `count` distinct non-empty records; every third has an SUI block, every second a TIP.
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

class HardeningTest : public ::testing::Test, protected ScriptedDocument {
  protected:
    void TearDown() override { FileFaults::DisarmAll(); }

    void Add(const std::vector<CreditRecord>& records) {
        for (const auto& r : records) {
            bool changed;
            store.AddOrMerge(r, changed);
        }
        store.Recount();
    }

    TempDir dir;
};
