// One input of a merge whose kind is decided by what it is, read once from a file or from
// bytes in memory; and the import with its trusted.met named apart.

#include "CaseName.h"
#include "FilesFixture.h"
#include "Messages.h"

namespace {

const CreditRecord kFirst = MakeRecord({.hash = HashFor(1), .uploaded = 5, .tip = 0});
const CreditRecord kSecond = MakeRecord({.hash = HashFor(2), .downloaded = 9, .suiSize = 3});

std::vector<u8> DamagedNative() {
    auto bytes = NativeBytes({kFirst});
    bytes[3] = 'X'; // "TalXnoxRBK"
    return bytes;
}

struct KindCase {
    const char* name;
    const char* fileName;
    std::vector<u8> bytes;
    FileResult result;
    std::vector<std::string> shown; // warnings and questions, in order
    std::size_t stored;
};

void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kNewQuestion =
    "New eMule (at least 0.29b) credit format\nDo you want to import it ?";

const KindCase kKinds[] = {
    {"NativeBySignature", "credits.dat", NativeBytes({kFirst, kSecond}), FileResult::Done, {}, 2},
    {"ClientsMetByItsVersionByte",
     "clients.met",
     MetFile(0x12, 2, {kFirst, kSecond}),
     FileResult::Done,
     {kNewQuestion},
     2},
    // A damaged native file is still a native file: its own reader says what is wrong.
    {"DamagedNativeByItsName",
     "credits.rbk",
     DamagedNative(),
     FileResult::NotNativeFile,
     {"Not a valid Tallnox RBK file"},
     0},
    {"DamagedNativeByItsFirstByte",
     "credits.bak",
     DamagedNative(),
     FileResult::NotNativeFile,
     {"Not a valid Tallnox RBK file"},
     0},
    {"RbkNameWinsOverAVersionByte",
     "clients.RBK",
     MetFile(0x12, 2, {kFirst, kSecond}),
     FileResult::NotNativeFile,
     {"Not a valid Tallnox RBK file"},
     0},
    {"EmptyFileIsNoClientsMet", "empty", {}, FileResult::EndedInHeader, {"Error while reading"}, 0},
    {"ClientsMetEndingInItsCount",
     "cut.met",
     {0x11, 2, 0},
     FileResult::EndedInCount,
     {"Old eMule (prior to 0.29b) credit format\nDo you want to import it ?",
      "Error while reading"},
     0},
};

class MergeInputTest : public FilesTest, public ::testing::WithParamInterface<KindCase> {
  protected:
    void Check(const FileOutcome& outcome, const std::string& path) {
        const KindCase& c = GetParam();
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.path, path);
        EXPECT_EQ(prompts.Texts(), c.shown);
        EXPECT_EQ(store.GetCount(), c.stored);
    }
};

TEST_P(MergeInputTest, TakesTheKindFromTheFirstByteOrTheName) {
    const KindCase& c = GetParam();
    const std::string path = dir / c.fileName;
    WriteBytes(path, c.bytes);
    Check(files.MergeInput(path, dir / "trusted.met"), path);
}

TEST_P(MergeInputTest, BytesInMemoryGoTheSameWay) {
    const KindCase& c = GetParam();
    Check(files.MergeInput(c.bytes, c.fileName, ""), c.fileName);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MergeInputTest, ::testing::ValuesIn(kKinds),
                         CaseName{});

class MergeInputFlowTest : public FilesTest {};

TEST_F(MergeInputFlowTest, AMissingInputIsReportedAsAnImportIsAndAMissingRbkAsALoad) {
    const FileOutcome met = files.MergeInput(dir / "missing.met", "");
    EXPECT_EQ(met.result, FileResult::NotFound);
    const FileOutcome rbk = files.MergeInput(dir / "missing.rbk", "");
    EXPECT_EQ(rbk.result, FileResult::CannotOpen);
    EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{
                                   Messages::FileNotFound(dir / "missing.met"),
                                   Messages::FailedToOpenForReading(dir / "missing.rbk", rbk.cause),
                               }));
}

TEST_F(MergeInputFlowTest, AnOldLayoutInMemoryTakesItsTrustedMetFromThePathGiven) {
    WriteBytes(dir / "elsewhere.tip", TrustedBytes({77, 88}));
    const auto met = MetFile(0x11, 2, {kFirst, kSecond});
    const FileOutcome outcome = files.MergeInput(met, "-", dir / "elsewhere.tip");
    EXPECT_EQ(outcome.result, FileResult::Done);
    EXPECT_EQ(outcome.trusted, TrustedUse::Read);
    std::vector<std::uint32_t> tips;
    store.ForEachRecord([&](const CreditRecord& r) { tips.push_back(r.tip); });
    std::sort(tips.begin(), tips.end());
    EXPECT_EQ(tips, (std::vector<std::uint32_t>{77, 88}));
    EXPECT_EQ(app.stats.importWithTip, 2u);
}

TEST_F(MergeInputFlowTest, ImportMetFromPairsATrustedMetOfAnotherName) {
    WriteBytes(dir / "clients.met", MetFile(0x11, 1, {kFirst}));
    WriteBytes(dir / "trusted.met", TrustedBytes({1})); // beside it, but not the one named
    WriteBytes(dir / "other.dat", TrustedBytes({42}));
    const FileOutcome outcome = files.ImportMetFrom(dir / "clients.met", dir / "other.dat");
    EXPECT_EQ(outcome.trusted, TrustedUse::Read);
    EXPECT_EQ(outcome.trustedPath, dir / "other.dat");
    store.ForEachRecord([](const CreditRecord& r) { EXPECT_EQ(std::uint32_t{r.tip}, 42u); });

    // An empty trusted path is no trusted.met at all, and nothing is asked about one.
    prompts.boxes.clear();
    EXPECT_EQ(files.ImportMetFrom(dir / "clients.met", "").trusted, TrustedUse::Absent);
    EXPECT_EQ(prompts.boxes.size(), 1u);
}

// Reading from a file and from memory give the same store and the same counters.
TEST_F(MergeInputFlowTest, MemoryAndFileGiveTheSameStore) {
    std::vector<CreditRecord> records;
    for (std::uint32_t i = 1; i <= 50; ++i)
        records.push_back(MakeRecord({.hash = HashFor(i % 40), .uploaded = i, .lastSeen = i}));
    records.push_back(CreditRecord{});
    const auto met = MetFile(0x12, 60, records); // claims more than it holds
    WriteBytes(dir / "clients.met", met);
    const FileOutcome fromFile = files.MergeInput(dir / "clients.met", "");

    ScriptedDocument other;
    const FileOutcome fromMemory = other.files.MergeInput(met, "clients.met", "");
    EXPECT_EQ(fromFile.result, FileResult::EndedInRecords);
    EXPECT_EQ(fromMemory.result, FileResult::EndedInRecords);
    EXPECT_EQ(StoreRecords(), [&] {
        std::vector<std::vector<u8>> out;
        other.store.ForEachRecord([&](const CreditRecord& r) { out.push_back(BytesOf(r)); });
        return out;
    }());
    EXPECT_EQ(std::memcmp(&app.stats, &other.app.stats, sizeof app.stats), 0);
    EXPECT_EQ(prompts.Texts(), other.prompts.Texts());
}

// ---- room made at once for what an input can hold ----

// Serves the heap and notes the size of every block the store asks for.
class RecordingMemory final : public IStoreMemory {
  public:
    void* Allocate(std::size_t bytes) override {
        sizes.push_back(bytes);
        return Heap().Allocate(bytes);
    }
    void Free(void* block, std::size_t bytes) noexcept override { Heap().Free(block, bytes); }
    std::vector<std::size_t> sizes;
};

struct RoomCase {
    const char* name;
    std::vector<u8> bytes;
    std::uint32_t stored; // distinct records in the store before the input comes
    std::uint32_t merged; // records the input adds
    std::size_t slots;    // the look-up index that must be made for them at once
};

void PrintTo(const RoomCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<CreditRecord> kThousand = SomeRecords(1000);

// Half full at most: room for 1000 records is 2048 slots, for 100 it is 256.
const RoomCase kRooms[] = {
    {"NewLayoutByItsCount", MetFile(0x12, 1000, kThousand), 0, 1000, 2048},
    {"ACountPastTheFileIsCutToItsLength", MetFile(0x12, 0xFFFFFFFF, kThousand), 0, 1000, 2048},
    {"OldLayoutByItsOwnRecordSize", MetFile(0x11, 0xFFFFFFFF, kThousand), 0, 1000, 2048},
    {"ACountShortOfTheFileIsKept", MetFile(0x12, 100, kThousand), 0, 100, 256},
    {"NativeByItsLength", NativeBytes(kThousand), 0, 1000, 2048},
    {"ForWhatTheStoreHoldsAndTheInput", MetFile(0x12, 1000, kThousand), 100, 1000, 4096},
};

class RoomMadeAtOnceTest : public ::testing::TestWithParam<RoomCase> {};

TEST_P(RoomMadeAtOnceTest, TheIndexIsMadeOnceBeforeTheRecordsCome) {
    const RoomCase& c = GetParam();
    RecordingMemory memory;
    ScriptedPrompts prompts;
    CCreditCollection credits(prompts, memory);
    for (const CreditRecord& r : SomeRecords(c.stored, 5000)) {
        bool changed;
        credits.store.AddOrMerge(r, changed);
    }
    memory.sizes.clear();

    credits.files.MergeInput(c.bytes, "input", "");
    EXPECT_EQ(credits.store.GetCount(), c.stored + c.merged);
    // Besides the blocks of nodes, the room made once: the nodes' buckets, then one index (its
    // tags, then its node numbers).
    std::vector<std::size_t> room;
    for (std::size_t bytes : memory.sizes) {
        if (bytes != CCreditMap::kNodesPerBlock * sizeof(CCreditMap::Node))
            room.push_back(bytes);
    }
    EXPECT_EQ(room, (std::vector<std::size_t>{(c.stored + c.merged) * sizeof(std::uint32_t),
                                              c.slots, c.slots * sizeof(CCreditMap::NodeId)}));
}

INSTANTIATE_TEST_SUITE_P(Inputs, RoomMadeAtOnceTest, ::testing::ValuesIn(kRooms), CaseName{});

} // namespace
