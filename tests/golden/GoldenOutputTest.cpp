// Every file the tool writes must stay byte for byte what it was when these checksums were
// recorded: a fixed pseudo-random history of loads, imports and merges, then every writer, each
// output reduced to its size and an FNV-1a checksum. Any change to the store's walk order, the
// merge rule, the conversions or the file layer that moves a single byte shows up here.

#include "CreditFiles.h"
#include "ScriptedDocument.h"
#include "TempDir.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::uint64_t Fnv1a64(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

// splitmix64: small, fixed and the same on every platform.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(Next() % n); }
    bool Chance(std::uint32_t percent) { return Below(100) < percent; }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(Next()); }

  private:
    std::uint64_t state_;
};

// The bytes of one record in the field order shared by every layout; each writer below takes
// what its layout holds. Built by hand, so the input does not depend on the code under test.
struct Fields {
    std::uint8_t hash[16] = {};
    std::uint64_t uploaded = 0;
    std::uint64_t downloaded = 0;
    std::uint32_t lastSeen = 0;
    std::uint16_t reserved = 0;
    std::uint32_t tip = 0;
    std::uint8_t suiSize = 0;
    std::uint8_t sui[80] = {};
};

// The input files are written field by field here, on purpose not with the credit-file builders
// of tests/support nor the core's record conversions: a fault there must not change the input
// together with the output it is checked against.
class Bytes {
  public:
    void U8(std::uint8_t v) { out.push_back(v); }
    void U16(std::uint16_t v) { Le(v, 2); }
    void U32(std::uint32_t v) { Le(v, 4); }
    void Raw(const std::uint8_t* p, std::size_t n) { out.insert(out.end(), p, p + n); }

    void Prefix(const Fields& f) {
        Raw(f.hash, 16);
        U32(static_cast<std::uint32_t>(f.uploaded));
        U32(static_cast<std::uint32_t>(f.downloaded));
        U32(f.lastSeen);
        U32(static_cast<std::uint32_t>(f.uploaded >> 32));
        U32(static_cast<std::uint32_t>(f.downloaded >> 32));
        U16(f.reserved);
    }
    void OldMet(const Fields& f) { Prefix(f); }
    void NewMet(const Fields& f) {
        Prefix(f);
        U8(f.suiSize);
        Raw(f.sui, 80);
    }
    void Native(const Fields& f) {
        Prefix(f);
        U32(f.tip);
        U8(f.suiSize);
        Raw(f.sui, 80);
    }

    std::vector<std::uint8_t> out;

  private:
    void Le(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
};

// A history of users: fresh ones, users seen before (about one in six), users whose hash lands
// in the same chain as an earlier one, the all-zero hash, and now and then an empty record.
class History {
  public:
    explicit History(std::uint64_t seed) : random_(seed) {}

    Fields Next(bool withTip) {
        Fields f;
        const std::uint32_t roll = random_.Below(100);
        if (roll == 0) {
            // Empty by the rules (hash, totals and SUI zero), though other fields are not.
            f.lastSeen = static_cast<std::uint32_t>(random_.Next());
            f.reserved = static_cast<std::uint16_t>(random_.Next());
            f.suiSize = random_.Byte();
            f.tip = withTip && random_.Chance(50) ? static_cast<std::uint32_t>(random_.Next()) : 0;
            return f;
        }
        if (roll < 17 && !seen_.empty()) {
            const auto& h = seen_[random_.Below(static_cast<std::uint32_t>(seen_.size()))];
            std::copy(h.begin(), h.end(), f.hash);
        } else if (roll < 20 && !seen_.empty()) {
            // Same chain hash as an earlier user: byte 0 weighs 1, byte 1 weighs 2.
            auto h = seen_[random_.Below(static_cast<std::uint32_t>(seen_.size()))];
            if (h[1] > 0 && h[0] < 254) {
                h[0] = static_cast<std::uint8_t>(h[0] + 2);
                h[1] = static_cast<std::uint8_t>(h[1] - 1);
            } else {
                h[0] ^= 0x5A;
            }
            std::copy(h.begin(), h.end(), f.hash);
            seen_.push_back(h);
        } else if (roll == 20) {
            // The all-zero hash is an ordinary user.
            seen_.push_back(std::array<std::uint8_t, 16>{});
        } else {
            std::array<std::uint8_t, 16> h;
            for (auto& b : h)
                b = random_.Byte();
            std::copy(h.begin(), h.end(), f.hash);
            seen_.push_back(h);
        }
        const int upShift = static_cast<int>(random_.Below(64));
        const int downShift = static_cast<int>(random_.Below(64));
        f.uploaded = random_.Next() >> upShift;
        f.downloaded = random_.Next() >> downShift;
        if (roll == 20 && f.uploaded == 0)
            f.uploaded = 1;
        // A narrow range of lastSeen, so that older, newer and equal ones all occur.
        f.lastSeen = 0x7FFFFF00u + random_.Below(512);
        f.reserved = random_.Chance(10) ? static_cast<std::uint16_t>(random_.Next()) : 0;
        if (random_.Chance(33)) {
            f.suiSize = static_cast<std::uint8_t>(1 + random_.Below(80));
            for (auto& b : f.sui)
                b = random_.Byte();
        } else if (random_.Chance(5)) {
            f.suiSize = random_.Byte(); // a size without a block: nothing of it is taken
        }
        if (withTip && random_.Chance(25))
            f.tip = random_.Chance(10) ? 0xFFFFFFFFu : static_cast<std::uint32_t>(random_.Next());
        return f;
    }

  private:
    Random random_;
    std::vector<std::array<std::uint8_t, 16>> seen_;
};

std::vector<std::uint8_t> NativeFile(History& history, std::uint32_t records) {
    Bytes b;
    const char magic[16] = "tallnoxRBK"; // any letter case is accepted
    b.Raw(reinterpret_cast<const std::uint8_t*>(magic), 16);
    b.U32(1);
    b.U32(records);
    for (std::uint32_t i = 0; i < records; ++i)
        b.Native(history.Next(true));
    return b.out;
}

std::vector<std::uint8_t> NewMetFile(History& history, std::uint32_t records) {
    Bytes b;
    b.U8(0x12);
    b.U32(records);
    for (std::uint32_t i = 0; i < records; ++i)
        b.NewMet(history.Next(false));
    return b.out;
}

// An old-layout clients.met and its trusted.met, which holds fewer values than there are
// records, so the last records get no TIP.
void OldMetFiles(History& history, std::uint32_t records, std::uint32_t tips,
                 std::vector<std::uint8_t>& met, std::vector<std::uint8_t>& trusted) {
    Bytes m, t;
    m.U8(0x11);
    m.U32(records);
    for (std::uint32_t i = 0; i < records; ++i) {
        Fields f = history.Next(true);
        m.OldMet(f);
        if (i < tips)
            t.U32(f.tip);
    }
    met = m.out;
    trusted = t.out;
}

std::uint64_t StatsChecksum(const CreditStats& s) {
    const std::uint32_t v[] = {s.clientCount, s.clientsWithSui, s.clientsWithTip, s.importTotal,
                               s.importRead,  s.importWithSui,  s.importWithTip,  s.importEmpty,
                               s.importNew,   s.importUpdated};
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t x : v)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
    return Fnv1a64(bytes);
}

struct Output {
    std::size_t size;
    std::uint64_t checksum;
};

Output Of(const std::string& path) {
    const auto bytes = ReadBytes(path);
    return {bytes.size(), Fnv1a64(bytes)};
}

std::string Hex(std::uint64_t v) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%016" PRIx64 "ull", v);
    return text;
}

void ExpectOutput(const char* name, const Output& got, std::size_t size, std::uint64_t checksum) {
    EXPECT_EQ(got.size, size) << name;
    EXPECT_EQ(got.checksum, checksum) << name << " gave " << Hex(got.checksum);
}

class GoldenOutput : public ::testing::Test, protected ScriptedDocument {
  protected:
    void SetUp() override {
        History history(0x52617469'6F426B31ull);
        WriteBytes(dir / "first.rbk", NativeFile(history, 1500));
        WriteBytes(newDir / "clients.met", NewMetFile(history, 3000));
        std::vector<std::uint8_t> met, trusted;
        OldMetFiles(history, 2000, 1800, met, trusted);
        WriteBytes(oldDir / "clients.met", met);
        WriteBytes(oldDir / "trusted.met", trusted);
        WriteBytes(dir / "second.rbk", NativeFile(history, 800));

        ASSERT_TRUE(files.LoadNative(dir / "first.rbk"));
        stepStats.push_back(StatsChecksum(app.stats));
        ASSERT_TRUE(files.ImportMet("clients.met", newDir.Dir()));
        stepStats.push_back(StatsChecksum(app.stats));
        ASSERT_TRUE(files.ImportMet("clients.met", oldDir.Dir()));
        stepStats.push_back(StatsChecksum(app.stats));
        ASSERT_TRUE(files.MergeNative(dir / "second.rbk"));
        stepStats.push_back(StatsChecksum(app.stats));
        ASSERT_TRUE(prompts.boxes.size() == 3u) << "only the three import questions";
    }

    TempDir dir, newDir, oldDir;
    std::vector<std::uint64_t> stepStats;
};

TEST_F(GoldenOutput, CountersOfEveryStep) {
    ASSERT_EQ(stepStats.size(), 4u);
    EXPECT_EQ(store.GetCount(), 6017u);
    const std::uint64_t expected[] = {0x8836c4a229d8224full, 0x61c1ea9b186b175eull,
                                      0x83da970feb827c7dull, 0x460d7ff7bd2a1134ull};
    for (std::size_t i = 0; i < stepStats.size(); ++i)
        EXPECT_EQ(stepStats[i], expected[i]) << "step " << i << " gave " << Hex(stepStats[i]);
}

// The input must reach the cases that decide the order and the merge: users sharing a chain
// hash, repeated users that update, empty records, SUI blocks and TIP values.
TEST_F(GoldenOutput, InputCoversTheHardCases) {
    std::size_t sameHashNeighbours = 0;
    std::uint32_t previous = 0;
    store.ForEachRecord([&](const CreditRecord& r) {
        const std::uint32_t h = CCreditMap::HashKey(r.userHash);
        sameHashNeighbours += h == previous;
        previous = h;
    });
    EXPECT_GT(sameHashNeighbours, 50u);
    EXPECT_GT(app.stats.importUpdated, 50u);
    EXPECT_GT(app.stats.importEmpty, 5u);
    EXPECT_GT(app.stats.importWithTip, 100u);
    EXPECT_GT(app.stats.clientsWithSui, 1000u);
    EXPECT_GT(app.stats.clientsWithTip, 500u);
}

TEST_F(GoldenOutput, SaveNative) {
    ASSERT_TRUE(files.SaveNative(dir / "out.rbk"));
    ExpectOutput("out.rbk", Of(dir / "out.rbk"), 740115u, 0x3197971cfa567af3ull);
}

TEST_F(GoldenOutput, ExportNewMet) {
    // The records whose SUI size is above 80 go without their SUI.
    files.ExportNewMet(dir / "new.met");
    ExpectOutput("new.met", Of(dir / "new.met"), 716028u, 0xcf7766c17fef4989ull);
}

TEST_F(GoldenOutput, ExportOldMet) {
    files.ExportOldMet(dir / "old.met");
    ExpectOutput("old.met", Of(dir / "old.met"), 228651u, 0x40046e30b811c4a7ull);
}

TEST_F(GoldenOutput, ExportTrusted) {
    files.ExportTrusted(dir / "trusted.met");
    ExpectOutput("trusted.met", Of(dir / "trusted.met"), 24068u, 0x105635a9d11e1496ull);
}

// A saved file loaded again and saved once more: the reload inserts in walk order, which turns
// every chain around, so this output differs from the first save in a fixed way.
TEST_F(GoldenOutput, SaveAfterReload) {
    ASSERT_TRUE(files.SaveNative(dir / "out.rbk"));
    ScriptedDocument reloaded;
    ASSERT_TRUE(reloaded.files.LoadNative(dir / "out.rbk"));
    EXPECT_EQ(reloaded.store.GetCount(), store.GetCount());
    ASSERT_TRUE(reloaded.files.SaveNative(dir / "again.rbk"));
    ExpectOutput("again.rbk", Of(dir / "again.rbk"), 740115u, 0x574d7e06f072f12dull);
    reloaded.files.ExportTrusted(dir / "again-trusted.met");
    ExpectOutput("again-trusted.met", Of(dir / "again-trusted.met"), 24068u, 0xa900ad0be26619beull);
}

} // namespace

namespace {

std::vector<UserHash> WalkByChains(const CCreditStore& store) {
    std::vector<UserHash> out;
    for (auto pos = store.GetStartPosition(); pos != nullptr;)
        out.push_back(store.GetNext(pos).userHash);
    return out;
}

std::vector<UserHash> WalkForEach(const CCreditStore& store) {
    std::vector<UserHash> out;
    store.ForEachRecord([&out](const CreditRecord& r) { out.push_back(r.userHash); });
    return out;
}

// The writers walk a large store through a sorted list of its nodes; it must give exactly the
// order of the chains, at every size, after a Clear, and with a block that is not full yet.
TEST(GoldenWalk, SortedWalkGivesTheChainOrder) {
    CAppState app;
    CCreditStore store(app);
    Random random(77);
    for (int round = 0; round < 2; ++round) {
        std::vector<UserHash> keys;
        for (std::uint32_t i = 0; i < 30007; ++i) {
            CreditRecord r{};
            if (i % 7 == 3 && !keys.empty()) {
                // Same chain hash as an earlier key: byte 0 weighs 1, byte 1 weighs 2.
                r.userHash = keys[random.Below(static_cast<std::uint32_t>(keys.size()))];
                if (r.userHash[1] > 0 && r.userHash[0] < 254) {
                    r.userHash[0] = static_cast<u8>(r.userHash[0] + 2);
                    r.userHash[1] = static_cast<u8>(r.userHash[1] - 1);
                }
            } else {
                for (auto& b : r.userHash)
                    b = random.Byte();
            }
            r.uploadedLow = i + 1;
            bool changed;
            store.AddOrMerge(r, changed);
            keys.push_back(r.userHash);
            if (i == 4095 || i == 4096 || i == 10001 || i == 30006) {
                ASSERT_EQ(WalkForEach(store), WalkByChains(store)) << "after " << i + 1;
            }
        }
        store.Clear();
        EXPECT_TRUE(WalkForEach(store).empty());
    }
}

} // namespace
