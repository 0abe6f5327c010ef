/*
 * Gives file tests a base class and functions that build input files as bytes. The records in
 * those files pass through the program's own conversions (ToOldMet, ToNewMet, ToNative), while the
 * headers are put together by hand, which lets MetFile claim a count that its records don't match.
 */
#pragma once
// A store, its application state, a scripted user and a scratch folder: what every file test
// starts from.

#include "ByteFile.h"
#include "CreditFiles.h"
#include "ScriptedDocument.h"
#include "TempDir.h"
#include "TestRecords.h"

#include <cstring>
#include <gtest/gtest.h>

// Remembers importRead at every refresh, to see the counters move record by record.
struct RecordingView : IStatsView {
    explicit RecordingView(const CAppState& app) : app(app) {}
    void UpdateValues() override { reads.push_back(app.stats.importRead); }
    const CAppState& app;
    std::vector<std::uint32_t> reads;
};

class FilesTest : public ::testing::Test, protected ScriptedDocument {
  protected:
    // Runs even when a failed assertion ends a test early, so a fault left armed can't reach the
    // next test.
    void TearDown() override { FileFaults::DisarmAll(); }

    void Add(const CreditRecord& r) {
        bool changed;
        store.AddOrMerge(r, changed);
    }
    // Copies the records as bytes in the order of the store's walk, so comparing two results
    // checks order as well as content.
    std::vector<std::vector<u8>> StoreRecords() const {
        std::vector<std::vector<u8>> out;
        store.ForEachRecord([&](const CreditRecord& r) { out.push_back(BytesOf(r)); });
        return out;
    }
    // The count is an EXPECT because ASSERT can't be used in a function that returns a value. With
    // no box at all, at(0) throws and the test fails there.
    const ShownBox& OnlyBox() const {
        EXPECT_EQ(prompts.boxes.size(), 1u);
        return prompts.boxes.at(0);
    }

    TempDir dir;
};

inline void Append(std::vector<u8>& out, const void* data, std::size_t size) {
    const auto* b = static_cast<const u8*>(data);
    out.insert(out.end(), b, b + size);
}

// Any version other than 0x11 gets records of the new layout.
inline std::vector<u8> MetFile(u8 version, std::uint32_t count,
                               const std::vector<CreditRecord>& records) {
    std::vector<u8> out{version};
    const LeU32 n = count;
    Append(out, &n, 4);
    for (const auto& r : records) {
        if (version == 0x11) {
            OldMetRecord o;
            ToOldMet(&o, &r);
            Append(out, &o, sizeof o);
        } else {
            NewMetRecord m;
            ToNewMet(&m, &r);
            Append(out, &m, sizeof m);
        }
    }
    return out;
}

// A trusted.met has no header and no hashes: just four bytes for each TIP, matched to the records
// of a clients.met by position.
inline std::vector<u8> TrustedFile(const std::vector<std::uint32_t>& tips) {
    std::vector<u8> out;
    for (std::uint32_t t : tips) {
        const LeU32 v = t;
        Append(out, &v, 4);
    }
    return out;
}

// A native header whose first 11 bytes are `magic11`, version 1 and the given count.
inline std::vector<u8> NativeHeaderBytes(const char* magic11, std::uint32_t count = 0) {
    std::vector<u8> out(24, 0);
    // The text must have 11 bytes to copy. "TallnoxRBK" has ten letters and its closing zero is
    // the eleventh.
    std::memcpy(out.data(), magic11, 11);
    out[16] = 1;
    const LeU32 n = count;
    std::memcpy(out.data() + 20, &n, 4);
    return out;
}

inline std::vector<u8> NativeBytesOf(const CreditRecord& r) {
    NativeRecord n;
    ToNative(&n, &r);
    return BytesOf(n);
}

inline std::vector<u8> NativeFile(const std::vector<CreditRecord>& records) {
    auto out = NativeHeaderBytes("TallnoxRBK", static_cast<std::uint32_t>(records.size()));
    // The vector NativeBytesOf returns lives until the Append statement ends, so its bytes are
    // still there while they are copied.
    for (const auto& r : records)
        Append(out, NativeBytesOf(r).data(), sizeof(NativeRecord));
    return out;
}
