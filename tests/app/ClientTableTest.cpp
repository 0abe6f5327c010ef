// The clients view's table over the store: its columns, each cell's text, sorting, search, the
// filter of the records the peers will drop, and following the store as it changes.

#include "CaseName.h"
#include "ClientTable.h"
#include "TestRecords.h"
#include "TimeZone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

// Handed to the tables and to DaysAgoText as the present time, so ages and verdicts do not hang on
// the machine's clock.
constexpr std::int64_t kNow = 1'800'000'000; // 2027-01-15T08:00:00Z
constexpr std::int64_t kDay = 86'400;

TEST(ClientColumns, EachColumnHasItsHeadingAndTheKeyDumpSortsBy) {
    const char* headings[] = {"User hash", "Uploaded", "Downloaded",     "Score",
                              "Last seen", "SUI",      "TIP",            "eMule and aMule"};
    const char* keys[] = {"hash", "uploaded", "downloaded", "score",
                          "lastseen", "sui", "tip", "verdict"};
    const bool alignRight[] = {false, true, true, true, false, false, true, false};
    const auto columns = ClientColumns();
    // A column's position must equal its enum value. The expected arrays above are written in that
    // order and need an entry for each column, since the loop runs to the size of ClientColumns().
    // The key must also lead back to its own column.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(columns[i].column), i);
        EXPECT_EQ(columns[i].alignRight, alignRight[i]) << i;
        EXPECT_STREQ(columns[i].heading, headings[i]);
        EXPECT_STREQ(columns[i].key, keys[i]);
        EXPECT_EQ(ClientColumnByKey(keys[i]), columns[i].column);
    }
    // The key lookup minds letter case: "hash" is a key, "Hash" is not, and an unknown key gives
    // no column rather than a default one.
    EXPECT_EQ(ClientColumnByKey("Hash"), std::nullopt);
}

TEST(ClientColumns, TheViewsTextsAndEachColumnsWidestText) {
    EXPECT_STREQ(ClientsViewText::kTitle, "Clients");
    EXPECT_STREQ(ClientsViewText::kSearchCue, "Search a user hash");
    EXPECT_STREQ(ClientsViewText::kDroppedOnly, "Only those eMule and aMule will drop");
    EXPECT_STREQ(ClientsViewText::kRemoveSelected, "Remove selected");
    EXPECT_STREQ(ClientsViewText::kRemoveDropped, "Remove all they will drop");
    // These texts stand for the longest a cell can need. A size moves to the next unit at 1024, so
    // four digits and two decimals are the most before the point and after it; 4294967295 is the
    // largest 32-bit number; and the credit reset text is the longest of the five verdicts.
    const std::pair<ClientColumn, std::string> widest[] = {
        {ClientColumn::Hash, std::string(32, '0')},
        {ClientColumn::Uploaded, "1023.99 MiB"},
        {ClientColumn::Downloaded, "1023.99 MiB"},
        {ClientColumn::Score, "10.0"},
        {ClientColumn::LastSeen, "2027-12-31 (99998 days ago)"},
        {ClientColumn::SecureIdent, "80 bytes"},
        {ClientColumn::Tip, "4294967295"},
        {ClientColumn::Verdict, VerdictText(PeerVerdict::CreditReset)},
    };
    for (const auto& [column, text] : widest)
        EXPECT_EQ(WidestCellText(column), text) << static_cast<int>(column);
}

// The text is computed while the case table is built, during static initialization, so the
// functions under test have run before the test body, which just compares two strings.
struct TextCase {
    const char* name;
    std::string text;
    std::string expected;
};

class ClientTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ClientTextTest, ReadsAsWritten) {
    EXPECT_EQ(GetParam().text, GetParam().expected);
}

// The cases sit at the edges where the wording changes. 3 << 19 is 1572864 bytes, one and a half
// times 1048576, hence 1.50 MiB; the largest 64-bit total is one byte short of 16 EiB and rounds
// up to it. A record seen exactly one day before kNow is already "1 day ago", a stamp after kNow
// is in the future, and 0 means never. A SUI size of 76 without a fill reads as none. The plural
// of "client" follows the total, not the number shown.
const TextCase kTextCases[] = {
    {"ZeroBytes", ReadableBytes(0), "0 B"},
    {"JustBelowAKiB", ReadableBytes(1023), "1023 B"},
    {"OneKiB", ReadableBytes(1024), "1.00 KiB"},
    {"OneAndAHalfMiB", ReadableBytes(3 << 19), "1.50 MiB"},
    {"FourGiB", ReadableBytes(std::uint64_t{1} << 32), "4.00 GiB"},
    {"TheLargestTotal", ReadableBytes(~std::uint64_t{0}), "16.00 EiB"},
    {"OneByteExactly", ExactBytes(1), "1 byte"},
    {"ManyBytesExactly", ExactBytes(1234567), "1234567 bytes"},
    {"ScoreOfOne", ScoreText(1.0f), "1.0"},
    {"ScoreRounded", ScoreText(3.3466f), "3.3"},
    {"ScoreOfTen", ScoreText(10.0f), "10.0"},
    {"SeenToday", DaysAgoText(static_cast<std::uint32_t>(kNow - 60), kNow), "today"},
    {"SeenYesterday", DaysAgoText(static_cast<std::uint32_t>(kNow - kDay), kNow), "1 day ago"},
    {"Seen150DaysAgo", DaysAgoText(static_cast<std::uint32_t>(kNow - 150 * kDay), kNow),
     "150 days ago"},
    {"SeenLater", DaysAgoText(static_cast<std::uint32_t>(kNow + 5), kNow), "in the future"},
    {"NeverSeen", DaysAgoText(0, kNow), "never"},
    {"NoSui", SecureIdentText(MakeRecord({.suiSize = 76})), "none"},
    {"SuiOf76Bytes", SecureIdentText(MakeRecord({.suiSize = 76, .suiFill = 1})), "76 bytes"},
    {"Kept", VerdictText(PeerVerdict::Kept), "kept"},
    {"Expired", VerdictText(PeerVerdict::Expired), "dropped: not seen for 150 days"},
    {"NoTransfer", VerdictText(PeerVerdict::NoTransfer), "dropped: no transfers"},
    {"DamagedSui", VerdictText(PeerVerdict::DamagedSui), "damaged SUI size"},
    {"CreditReset", VerdictText(PeerVerdict::CreditReset),
     "credit reset at the next identification: no SUI"},
    {"ShownOfOne", ShownOfTotalText(1, 1), "1 of 1 client"},
    {"ShownOfMany", ShownOfTotalText(3, 100), "3 of 100 clients"},
};

INSTANTIATE_TEST_SUITE_P(Texts, ClientTextTest, ::testing::ValuesIn(kTextCases), CaseName());

// A store of a few records, each with a different verdict and order in every column.
class ClientTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Two whole days before kNow, which is recent enough that age drops none of the records
        // using it.
        const std::uint32_t fresh = static_cast<std::uint32_t>(kNow - 2 * kDay);
        Add({.hash = HashOf({0xab, 0x01}), .uploaded = 10, .downloaded = 20 << 20,
             .lastSeen = fresh, .tip = 7, .suiSize = 76, .suiFill = 1}); // kept, score 2.0
        // Seen at second 1, so it has expired. It has no SUI either, but expiry comes first in the
        // verdict.
        Add({.hash = HashOf({0x12, 0xab}), .uploaded = 5, .downloaded = 0, .lastSeen = 1});
        // Recent and with a SUI, but nothing uploaded or downloaded: dropped for having no
        // transfers.
        Add({.hash = HashOf({0x00, 0xcd}), .lastSeen = fresh, .suiSize = 76, .suiFill = 2});
        // Recent and with transfers but without a SUI: its credit will be reset, which the
        // dropped-only filter does not count as a drop.
        Add({.hash = HashOf({0xff}), .uploaded = 1, .downloaded = 2, .lastSeen = fresh});
        // A SUI of 90 bytes, above the 80 of the widest SUI cell, gives the damaged size verdict;
        // this record is not counted as dropped either.
        Add({.hash = HashOf({0x12, 0x34}), .uploaded = 3, .downloaded = 3, .lastSeen = fresh,
             .suiSize = 90, .suiFill = 3});
        // The table member was built over a store that was still empty, so it has to read the
        // records added since.
        table.Reload();
    }
    // The hashes given must differ from those already in the store, or the record is merged and
    // the row counts of the tests no longer hold. The changed flag is an output nobody here needs.
    void Add(const RecordSpec& spec) {
        bool changed = false;
        store.AddOrMerge(MakeRecord(spec), changed);
    }
    // Reads the shown rows from the top down, so the result reflects the current sort, search and
    // filter together.
    std::vector<std::string> Column(ClientColumn column) const {
        std::vector<std::string> cells;
        for (std::size_t row = 0; row < table.ShownCount(); ++row)
            cells.push_back(table.CellText(row, column));
        return cells;
    }
    std::vector<std::string> Hashes() const { return Column(ClientColumn::Hash); }
    // Takes the order from the store itself and not through the table, which gives the table's
    // first order something independent to be checked against.
    std::vector<std::string> StoreOrder() const {
        std::vector<std::string> hashes;
        store.ForEachRecord([&](const CreditRecord& r) {
            hashes.push_back(HexOf(r.userHash.data(), r.userHash.size()));
        });
        return hashes;
    }

    TimeZone utc; // days are told in UTC here, so that the dates hold on every machine
    // The order of these members matters: the store is built on the state and the table on the
    // store, and they are destroyed the other way round.
    CAppState app;
    CCreditStore store{app};
    CClientTable table{store, kNow};
};

TEST_F(ClientTableTest, OneRowPerRecordInStoreOrderAtFirst) {
    EXPECT_EQ(table.TotalCount(), 5u);
    EXPECT_EQ(table.ShownCount(), 5u);
    EXPECT_EQ(Hashes(), StoreOrder());
    EXPECT_EQ(table.SortColumn(), std::nullopt);
}

// The search leaves a single row, so row 0 is the record with a different value in every numeric
// column, whatever the store's order.
TEST_F(ClientTableTest, EachCellOfARecord) {
    table.SetSearch("ab01");
    ASSERT_EQ(table.ShownCount(), 1u);
    const std::pair<ClientColumn, std::string> cells[] = {
        {ClientColumn::Hash, "ab010000000000000000000000000000"},
        {ClientColumn::Uploaded, "10 B"},
        {ClientColumn::Downloaded, "20.00 MiB"},
        {ClientColumn::Score, "4.7"}, // the root of 22, below twice 20 MiB over 10 bytes
        {ClientColumn::LastSeen, "2027-01-13 (2 days ago)"},
        {ClientColumn::SecureIdent, "76 bytes"},
        {ClientColumn::Tip, "7"},
        {ClientColumn::Verdict, "kept"},
    };
    for (const auto& [column, text] : cells)
        EXPECT_EQ(table.CellText(0, column), text) << static_cast<int>(column);
    // The tool tips give what the cell rounds away: 20 << 20 is 20971520 bytes behind "20.00 MiB",
    // and the last-seen day gains its time. A tip cell already says everything, so its tool tip is
    // empty.
    EXPECT_EQ(table.ToolTip(0, ClientColumn::Uploaded), "10 bytes");
    EXPECT_EQ(table.ToolTip(0, ClientColumn::Downloaded), "20971520 bytes");
    EXPECT_EQ(table.ToolTip(0, ClientColumn::LastSeen), "2027-01-13T08:00:00Z");
    EXPECT_EQ(table.ToolTip(0, ClientColumn::Tip), "");
}

struct SortCase {
    const char* name;
    ClientColumn column;
    bool descending;
    // The first four hex digits of each row, top down, after a sort by hash: ties stay in
    // the order of the hashes.
    std::vector<std::string> hashPrefixes;
};

class ClientSortTest : public ClientTableTest, public ::testing::WithParamInterface<SortCase> {};

// The first sort puts the rows in a known order, and the second must leave equal rows in it. That
// holds when descending too: by tip, the record with 7 comes first and the four with none follow
// in ascending hash order, so a descending sort is not an ascending one reversed.
TEST_P(ClientSortTest, SortsByTheColumnKeepingTiesInTheirOrder) {
    const SortCase& c = GetParam();
    table.Sort(ClientColumn::Hash, false);
    table.Sort(c.column, c.descending);
    std::vector<std::string> prefixes;
    for (const std::string& hash : Hashes())
        prefixes.push_back(hash.substr(0, 4));
    EXPECT_EQ(prefixes, c.hashPrefixes);
    EXPECT_EQ(table.SortColumn(), c.column);
}

// By upload the totals run 0, 1, 3, 5, 10. By score just ab01 stands out: ff00 got 2 bytes for 1
// sent, yet ties with the records at the lowest factor because so little was transferred. By last
// seen the record of second 1 leads the four equal ones. By SUI the two without one come first,
// then the two of 76 bytes, then the one of 90. By verdict the order is kept, expired, no
// transfers, damaged SUI, credit reset.
const SortCase kSortCases[] = {
    {"ByHash", ClientColumn::Hash, false, {"00cd", "1234", "12ab", "ab01", "ff00"}},
    {"ByHashDescending", ClientColumn::Hash, true, {"ff00", "ab01", "12ab", "1234", "00cd"}},
    {"ByUploaded", ClientColumn::Uploaded, false, {"00cd", "ff00", "1234", "12ab", "ab01"}},
    {"ByDownloadedDescending", ClientColumn::Downloaded, true,
     {"ab01", "1234", "ff00", "00cd", "12ab"}},
    {"ByScoreDescending", ClientColumn::Score, true, {"ab01", "00cd", "1234", "12ab", "ff00"}},
    {"ByLastSeen", ClientColumn::LastSeen, false, {"12ab", "00cd", "1234", "ab01", "ff00"}},
    {"BySui", ClientColumn::SecureIdent, false, {"12ab", "ff00", "00cd", "ab01", "1234"}},
    {"ByTipDescending", ClientColumn::Tip, true, {"ab01", "00cd", "1234", "12ab", "ff00"}},
    {"ByVerdict", ClientColumn::Verdict, false, {"ab01", "12ab", "00cd", "1234", "ff00"}},
};

INSTANTIATE_TEST_SUITE_P(Sorts, ClientSortTest, ::testing::ValuesIn(kSortCases), CaseName());

// The score of many records (several blocks of their factors, and a last short one): the order
// of each factor as EMuleScoreRatio gives it, ties (most factors of 1 and 10) by hash.
TEST(ClientTableScores, SortsAsTheStableSortOfEachRecordsFactor) {
    CAppState app;
    CCreditStore store{app};
    // A fixed seed, so that a failure comes back on the next run.
    std::mt19937_64 random(26);
    for (int i = 0; i < 3000; ++i) {
        UserHash hash{};
        for (u8& byte : hash)
            byte = static_cast<u8>(random());
        bool changed = false;
        // Shifting 64 random bits right by 24 to 63 places gives totals from 0 or 1 up to just
        // under 2 to the 40th. Small and large totals meet in one record, which produces factors
        // at both limits and between them.
        store.AddOrMerge(MakeRecord({.hash = hash,
                                     .uploaded = random() >> (24 + random() % 40),
                                     .downloaded = random() >> (24 + random() % 40),
                                     .lastSeen = 1}),
                         changed);
    }
    CClientTable table{store, kNow};
    // Sorting by hash first fixes the order of ties for the expected list and for the table alike,
    // as both start from these rows.
    table.Sort(ClientColumn::Hash, false);
    // Holds the addresses of the store's records. Comparing addresses later works because a sort
    // of the table reorders its rows and leaves the records where they are.
    std::vector<const CreditRecord*> expected;
    for (std::size_t row = 0; row < table.ShownCount(); ++row)
        expected.push_back(&table.RecordAt(row));
    const auto score = [](const CreditRecord* r) {
        return EMuleScoreRatio(UploadedTotal(*r), DownloadedTotal(*r));
    };
    // The comparison is strict, so equal factors count as ties and stay in hash order, as the
    // table's descending sort must leave them.
    std::stable_sort(
        expected.begin(), expected.end(),
        [&](const CreditRecord* a, const CreditRecord* b) { return score(a) > score(b); });
    table.Sort(ClientColumn::Score, true);
    // Fatal, so that the loop below does not ask the table for rows it lacks.
    ASSERT_EQ(table.ShownCount(), expected.size());
    for (std::size_t row = 0; row < expected.size(); ++row)
        ASSERT_EQ(&table.RecordAt(row), expected[row]) << row;
}

// The store's memory, counted.
class CountedMemory final : public IStoreMemory {
  public:
    // Counts the bytes and leaves the work to the ordinary heap.
    void* Allocate(std::size_t bytes) override {
        taken += bytes;
        return IStoreMemory::Heap().Allocate(bytes);
    }
    // The count is not lowered here. It therefore tells how much was ever asked for, and an
    // unchanged count means that no allocation took place, not that one was balanced by a release.
    void Free(void* block, std::size_t bytes) noexcept override {
        IStoreMemory::Heap().Free(block, bytes);
    }
    std::size_t taken = 0;
};

TEST(ClientTableMemory, ASortTakesItsMemoryFromTheStoresOnceAndKeepsItForTheNext) {
    CountedMemory memory;
    CAppState app;
    CCreditStore store{app, memory};
    constexpr std::size_t kRecords = 1000;
    for (std::size_t i = 0; i < kRecords; ++i) {
        bool changed = false;
        // The index is split over the first two bytes to keep the hashes distinct: record 999 gets
        // 231 and 3, as 3 * 256 + 231 is 999. Otherwise records would merge and the table would
        // have fewer than 1000 rows.
        store.AddOrMerge(MakeRecord({.hash = HashOf({static_cast<int>(i % 256),
                                                     static_cast<int>(i / 256)}),
                                     .uploaded = i + 1}),
                         changed);
    }
    CClientTable table{store, kNow};
    // Read after the store is filled and the table built, so that the difference covers the sort
    // alone. For 1000 records at least 16000 bytes are expected.
    const std::size_t beforeSort = memory.taken;
    table.Sort(ClientColumn::Uploaded, false);
    // The keys and the numbers the radix sort moves, eight bytes each a record.
    EXPECT_GE(memory.taken - beforeSort, 2 * 8 * kRecords);
    const std::size_t afterSort = memory.taken;
    // Another column and the other direction, to show that the memory kept is not tied to the sort
    // that first took it.
    table.Sort(ClientColumn::Hash, true);
    EXPECT_EQ(memory.taken, afterSort);
}

// The radix sort of the rows against the plain stable sort, on keys shaped to take each of its
// paths: few distinct keys, keys that with the places need more than 64 bits, totals of every
// magnitude, ties left to the low key, buckets small enough to sort by rank, and rows already
// in order.
struct KeySortCase {
    const char* name;
    std::size_t rows;
    bool descending;
    // Draws the key of one row from the test's generator.
    std::function<std::uint64_t(std::mt19937_64&)> key;
    // Draws the second key, which decides between rows of equal key. When it is empty, ties keep
    // the order in which the rows came.
    std::function<std::uint64_t(std::mt19937_64&)> lowKey; // or none
    bool inOrder = false; // the rows are already in the order of their keys
};

class KeySortTest : public ::testing::TestWithParam<KeySortCase> {};

// Runs SortRowsByKey and std::stable_sort from the same starting rows and expects the same result,
// ties included. The stable sort is the plain definition of the order wanted; the cases choose the
// keys.
TEST_P(KeySortTest, OrdersAsTheStableSortOfTheKeysDoes) {
    const KeySortCase& c = GetParam();
    std::mt19937_64 random(26);
    std::vector<std::uint64_t> keys(c.rows), lowKeys(c.rows);
    for (std::size_t i = 0; i < c.rows; ++i) {
        keys[i] = c.key(random);
        // Without a low key all the low keys are 0, so the pairs compared below tie exactly where
        // the keys do.
        lowKeys[i] = c.lowKey ? c.lowKey(random) : 0;
    }
    // The rows start in an order of their own, so that a tie kept by place shows.
    std::vector<std::uint32_t> rows(c.rows);
    std::iota(rows.begin(), rows.end(), 0u);
    std::shuffle(rows.begin(), rows.end(), random);
    // The arguments are row numbers, and keys[a] belongs to row number a, not to the place a holds
    // in the shuffled list. Descending turns round the low key along with the key, while full ties
    // still count as equal.
    const auto inKeyOrder = [&](std::uint32_t a, std::uint32_t b) {
        const auto keyA = std::pair(keys[a], lowKeys[a]), keyB = std::pair(keys[b], lowKeys[b]);
        return c.descending ? keyA > keyB : keyA < keyB;
    };
    if (c.inOrder)
        std::stable_sort(rows.begin(), rows.end(), inKeyOrder);
    // Copied after any sorting beforehand, so the expected order starts from the very rows the
    // sort is given.
    std::vector<std::uint32_t> expected = rows;
    std::stable_sort(expected.begin(), expected.end(), inKeyOrder);
    // The sort works in the memory of its keys; where two keys are equal, the low keys decide.
    // On one thread, and on three, whose pieces cut runs of equal keys.
    for (const unsigned parts : {1u, 3u}) {
        SCOPED_TRACE(std::to_string(parts) + " parts");
        // Both copies are made anew for each number of parts, because the sort overwrites its rows
        // and its keys; reusing them would give the second round sorted rows and spoilt keys.
        std::vector<std::uint32_t> sorted = rows;
        std::vector<std::uint64_t> sortKeys = keys;
        std::vector<std::uint64_t> work(c.rows);
        SortRowsByKey(sorted, sortKeys, work, c.descending,
                      c.lowKey ? std::function<bool(std::uint32_t, std::uint32_t)>(
                                     [&](std::uint32_t a, std::uint32_t b) {
                                         // Compares the untouched keys, since sortKeys is being
                                         // overwritten while this is called. It is written
                                         // ascending in either direction: the sort itself has to
                                         // turn it round when descending.
                                         return std::pair(keys[a], lowKeys[a]) <
                                                std::pair(keys[b], lowKeys[b]);
                                     })
                               : nullptr,
                      parts);
        EXPECT_EQ(sorted, expected);
    }
}

// One of `count` values spread over all 64 bits, so that ties come with the widest range.
std::function<std::uint64_t(std::mt19937_64&)> OneOf(std::uint64_t count) {
    // The count is captured by value because the function returned outlives this call. It must be
    // at least 2, as the step divides by count - 1. For 300 the step is the largest 64-bit number
    // divided by 299, so the highest value, 299 steps, still fits without overflow; for 2 the
    // values are 0 and the largest number.
    return [count](std::mt19937_64& random) {
        return random() % count * (~std::uint64_t{0} / (count - 1));
    };
}

// Near the smallest or the largest 64-bit number, so that keys over the whole range differ
// only in their lowest bits (below `spread`).
std::function<std::uint64_t(std::mt19937_64&)> NearBothEnds(std::uint64_t spread) {
    // The exclusive or with all ones counts down from the largest number, and with 0 it counts up
    // from 0. A spread of 100 gives 0 to 99 and the hundred largest numbers.
    return [spread](std::mt19937_64& random) {
        return (random() % 2 == 0 ? ~std::uint64_t{0} : 0) ^ (random() % spread);
    };
}

// The row counts and key widths work together. Numbering 30000 places takes 15 bits and 70000
// takes 17, so a key over all 64 bits cannot share one 64-bit word with its place, while a key
// below 1000 or 2 to the 44th can. With all keys equal the shuffled rows must come back unchanged.
// OneOf(50) over 30000 rows leaves about 600 rows to a key, so even with 100 low keys some ties
// fall back on place.
const KeySortCase kKeySortCases[] = {
    {"TwoRows", 2, false, OneOf(2), nullptr},
    {"FewRowsByRank", 20, true, [](std::mt19937_64& r) { return r() % 1000; }, nullptr},
    {"AllEqual", 1000, false, [](std::mt19937_64&) { return std::uint64_t{7}; }, nullptr},
    {"FewDistinctKeys", 5000, false, [](std::mt19937_64& r) { return 40 + r() % 4; }, nullptr},
    {"FewDistinctKeysDescending", 5000, true, [](std::mt19937_64& r) { return r() % 4; },
     nullptr},
    {"EveryMagnitude", 40000, false, [](std::mt19937_64& r) { return r() >> (20 + r() % 44); },
     nullptr},
    {"EveryMagnitudeDescending", 40000, true,
     [](std::mt19937_64& r) { return r() >> (20 + r() % 44); }, nullptr},
    {"Over64BitsWithPlaces", 30000, false, [](std::mt19937_64& r) { return r(); }, nullptr},
    {"Over64BitsWithTies", 30000, true, OneOf(300), nullptr},
    {"Over64BitsApartInTheBitsLeftOut", 30000, false, NearBothEnds(1u << 14), nullptr},
    // So many places that the bits left out take two counting passes.
    {"Over64BitsWithManyPlaces", 70000, true, NearBothEnds(1u << 18), nullptr},
    {"TiesOrderedByLowKey", 30000, false, OneOf(50),
     [](std::mt19937_64& r) { return r() % 100; }},
    {"TiesOrderedByLowKeyDescending", 30000, true, OneOf(50),
     [](std::mt19937_64& r) { return r() % 100; }},
    {"LowKeyWhereKeysDifferInTheirLowestBits", 30000, false, NearBothEnds(100),
     [](std::mt19937_64& r) { return r() % 3; }},
    {"LowKeyOverSpreadKeys", 30000, true, [](std::mt19937_64& r) { return r() | 1; },
     [](std::mt19937_64& r) { return r(); }},
    // As when a column is sorted again: every small bucket is found in order.
    {"AlreadyInOrder", 30000, false, [](std::mt19937_64& r) { return r() % 100000; }, nullptr,
     true},
    {"AlreadyInOrderWithTies", 30000, true, OneOf(3000), nullptr, true},
};

INSTANTIATE_TEST_SUITE_P(KeySorts, KeySortTest, ::testing::ValuesIn(kKeySortCases), CaseName());

struct SearchCase {
    const char* name;
    const char* text;
    bool droppedOnly;
    std::vector<std::string> hashPrefixes; // in the hash order
};

class ClientSearchTest : public ClientTableTest,
                         public ::testing::WithParamInterface<SearchCase> {};

// The sort is set before the search and the filter and must survive both. A row has to pass the
// two together, and the total stays at 5 because it counts the hidden rows as well.
TEST_P(ClientSearchTest, ShowsOnlyTheRowsThatPass) {
    const SearchCase& c = GetParam();
    table.Sort(ClientColumn::Hash, false);
    table.SetSearch(c.text);
    table.SetDroppedOnly(c.droppedOnly);
    std::vector<std::string> prefixes;
    for (const std::string& hash : Hashes())
        prefixes.push_back(hash.substr(0, 4));
    EXPECT_EQ(prefixes, c.hashPrefixes);
    EXPECT_EQ(table.TotalCount(), 5u);
    EXPECT_EQ(table.ShownCount(), c.hashPrefixes.size());
}

// The search works on the hex text and not on whole bytes: "2ab0" begins at the second digit of
// 12ab00. Spaces are dropped, inner ones too, and " AB 01 " finds ab01. Text that cannot occur in
// a hash shows no rows instead of being ignored. The dropped rows are the expired one and the one
// without transfers; a damaged SUI or a coming credit reset does not count.
const SearchCase kSearchCases[] = {
    {"Everything", "", false, {"00cd", "1234", "12ab", "ab01", "ff00"}},
    {"AnyPartOfTheHash", "ab", false, {"12ab", "ab01"}},
    {"AcrossBytes", "2ab0", false, {"12ab"}},
    {"AnyLetterCaseAndSpaces", " AB 01 ", false, {"ab01"}},
    {"NotHexadecimal", "xy", false, {}},
    {"TheWholeHash", "ff000000000000000000000000000000", false, {"ff00"}},
    {"DroppedOnly", "", true, {"00cd", "12ab"}},
    {"DroppedOnlyWithSearch", "cd", true, {"00cd"}},
};

INSTANTIATE_TEST_SUITE_P(Searches, ClientSearchTest, ::testing::ValuesIn(kSearchCases),
                         CaseName());

TEST_F(ClientTableTest, FollowsTheStoreWhenReloadedKeepingItsSortAndFilter) {
    table.Sort(ClientColumn::Uploaded, true);
    table.SetDroppedOnly(true);
    ASSERT_EQ(table.ShownCount(), 2u);
    const std::vector<std::size_t> rows = {0};
    // Of the two dropped records, 12ab with 5 bytes uploaded is on top and 00cd with 0 below it.
    // The hash is copied out here, so it stays usable after its record has gone.
    const std::vector<UserHash> chosen = table.HashesAt(rows);
    store.Remove([&chosen](const CreditRecord& r) { return r.userHash == chosen[0]; });
    // Last seen at second 2, so it has expired and passes the filter, and its 99 bytes put it on
    // top of the descending sort. One record removed and one added bring the total back to 5.
    Add({.hash = HashOf({0x77}), .uploaded = 99, .lastSeen = 2});
    // The table takes up the store's changes here, and must apply the sort and the filter set
    // earlier to the new set of records.
    table.Reload();
    EXPECT_EQ(table.TotalCount(), 5u);
    EXPECT_EQ(table.SortColumn(), ClientColumn::Uploaded);
    std::vector<std::string> prefixes;
    for (const std::string& hash : Hashes())
        prefixes.push_back(hash.substr(0, 4));
    EXPECT_EQ(prefixes, (std::vector<std::string>{"7700", "00cd"}));
}

} // namespace

namespace {

// A view keeps its selection on the same records across a sort, a search and the filter.
TEST_F(ClientTableTest, FindsTheRowsOfRecordsAgainAfterASortASearchAndTheFilter) {
    const std::vector<UserHash> hashes = {HashOf({0xab, 0x01}), HashOf({0xff})};
    std::vector<std::size_t> chosen;
    // Finds the rows by hash, as the store's order is not assumed; chosen ends up in the order of
    // hashes, which the check below confirms.
    for (const UserHash& hash : hashes) {
        for (std::size_t row = 0; row < table.ShownCount(); ++row) {
            if (table.RecordAt(row).userHash == hash)
                chosen.push_back(row);
        }
    }
    // Row numbers go stale with the next sort or search, so the records are remembered by numbers
    // that do not change with either.
    const std::vector<std::uint32_t> records = table.RecordsAt(chosen);
    ASSERT_EQ(table.HashesAt(chosen), hashes);
    // Looks the records up again and gives their hashes in the order asked for. kNotShown has to
    // be tested before RecordAt, as it is no row; an empty hash takes its place in the result, so
    // the list keeps its length.
    const auto hashesNow = [&] {
        const std::vector<std::size_t> rows = table.RowsOf(records);
        std::vector<UserHash> found;
        for (const std::size_t row : rows)
            found.push_back(row == CClientTable::kNotShown ? UserHash{}
                                                           : table.RecordAt(row).userHash);
        return found;
    };
    table.Sort(ClientColumn::Uploaded, true);
    EXPECT_EQ(hashesNow(), hashes);
    table.Sort(ClientColumn::Hash, false);
    EXPECT_EQ(hashesNow(), hashes);
    table.SetSearch("ab");
    EXPECT_EQ(hashesNow(), (std::vector<UserHash>{hashes[0], UserHash{}})) << "ff.. not shown";
    EXPECT_TRUE(table.RowsOf({}).empty());
}

} // namespace

namespace {

// Both ways of finding rows again, a few records and many, give each record's row after a sort
// and nothing for one a search hides.
TEST(ClientTableRows, FindsFewAndManyRecordsAgainAfterASort) {
    CAppState app;
    CCreditStore store{app};
    for (std::uint32_t i = 0; i < 40; ++i) {
        bool changed = false;
        // 7919 leaves 39 when divided by 40, so the uploads run 0, 39, 38 and so on down to 1. All
        // 40 differ, and the later sort by upload has no ties.
        store.AddOrMerge(MakeRecord({.hash = HashFor(i), .uploaded = (i * 7919u) % 40u}),
                         changed);
    }
    CClientTable table{store, kNow};
    // Rows i * 17 % 40 for i below `count`, or below `repeatEvery` again and again (as the
    // headings of a view ask for its top row once for each column).
    struct Choice {
        std::size_t count, repeatEvery;
    };
    for (const Choice choice :
         {Choice{1, 1}, Choice{8, 8}, Choice{8, 3}, Choice{8, 1}, Choice{9, 9}, Choice{40, 40}}) {
        SCOPED_TRACE(std::to_string(choice.count) + " rows, repeated every " +
                     std::to_string(choice.repeatEvery));
        // The previous round ended with a search that left one row. It must be cleared before rows
        // up to 39 can be chosen.
        table.SetSearch("");
        table.Sort(ClientColumn::Hash, false);
        std::vector<std::size_t> rows(choice.count);
        // 17 and 40 share no factor, so the first 40 products hit every row once, in a scattered
        // order: 0, 17, 34, 11 and on. Repeating every 3 gives 0, 17, 34, 0, 17, 34, 0, 17.
        for (std::size_t i = 0; i < choice.count; ++i)
            rows[i] = (i % choice.repeatEvery * 17) % 40;
        const std::vector<UserHash> hashes = table.HashesAt(rows);
        const std::vector<std::uint32_t> records = table.RecordsAt(rows);
        table.Sort(ClientColumn::Uploaded, true);
        const std::vector<std::size_t> found = table.RowsOf(records);
        ASSERT_EQ(found.size(), choice.count);
        // Each entry must get its own answer in its own position, duplicates included.
        for (std::size_t i = 0; i < choice.count; ++i)
            EXPECT_EQ(table.RecordAt(found[i]).userHash, hashes[i]) << i;
        // Searching the whole first hash leaves its record alone at row 0. Entries that repeat
        // that record must find row 0 too: with 8 rows repeated every 3, those are entries 0, 3
        // and 6, and the other five are not shown.
        table.SetSearch(HexOf(hashes[0].data(), hashes[0].size()));
        const std::vector<std::size_t> narrowed = table.RowsOf(records);
        for (std::size_t i = 0; i < choice.count; ++i)
            EXPECT_EQ(narrowed[i], hashes[i] == hashes[0] ? 0u : CClientTable::kNotShown) << i;
    }
}

} // namespace
