#pragma once
// What the hardening tests share: a store with its state and a scripted user, pictures of the
// store and of the scratch folder taken before a failure and compared after it, and a second
// process that holds a file the way a second copy of this tool would.

#include "ByteFile.h"
#include "CreditFileBytes.h"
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

// Opens `path` for a save and writes its first megabyte through to the file, so that the save
// is under way when the test stops it; false when the file cannot be opened.
inline bool StartSave(CByteFile& file, const std::string& path) {
    if (!file.Open(path, CByteFile::Mode::Write))
        return false;
    const std::vector<char> block(1 << 20, 'n');
    file.Write(block.data(), block.size());
    file.FlushBuffer();
    return true;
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
#ifndef _WIN32
    ScopedStateFolder state;
#endif
};
