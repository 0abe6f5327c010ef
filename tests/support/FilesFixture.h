#pragma once
// A store, its application state, a scripted user and a scratch folder: what every file test
// starts from.

#include "ByteFile.h"
#include "CreditFileBytes.h"
#include "CreditFiles.h"
#include "ScriptedDocument.h"
#include "TempDir.h"
#include "TestRecords.h"

#include <cstring>
#include <gtest/gtest.h>

// Remembers importRead at every refresh, to see the counters move record by record.
struct RecordingView : IStatsView {
    explicit RecordingView(const CAppState& state) : app(state) {}
    void UpdateValues() override { reads.push_back(app.stats.importRead); }
    const CAppState& app;
    std::vector<std::uint32_t> reads;
};

class FilesTest : public ::testing::Test, protected ScriptedDocument {
  protected:
    void TearDown() override { FileFaults::DisarmAll(); }

    void Add(const CreditRecord& r) {
        bool changed;
        store.AddOrMerge(r, changed);
    }
    std::vector<std::vector<u8>> StoreRecords() const {
        std::vector<std::vector<u8>> out;
        store.ForEachRecord([&](const CreditRecord& r) { out.push_back(BytesOf(r)); });
        return out;
    }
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
