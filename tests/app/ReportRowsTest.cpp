// The one table of report rows: labels, where each value comes from, and how it reads.

#include "ReportRows.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

using S = CreditStats;

// The label array is sized by kReportRowCount, so a smaller count fails to compile, while a larger
// one leaves null pointers, which EXPECT_STREQ does not take as equal to an empty label.
TEST(ReportRows, SixteenRowsWithTheirLabelsAndTheTwoTrailingLabels) {
    const char* labels[kReportRowCount] = {"Credit File Info",
                                           "---------------------------",
                                           "Number of Clients",
                                           "Clients with SUI",
                                           "Clients with TIP",
                                           "",
                                           "",
                                           "Import Info",
                                           "---------------------------",
                                           "Clients",
                                           "Clients with SUI",
                                           "Clients with TIP",
                                           "Empty Clients",
                                           "",
                                           "",
                                           ""};
    const auto rows = ReportRows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_STREQ(rows[i].label, labels[i]) << i;
    EXPECT_EQ(std::string(kReportRule).size(), 27u);

    // New and Updated carry their labels right of the value.
    EXPECT_STREQ(rows[ReportRowOf(&S::importNew).value()].trailer, "New Clients");
    EXPECT_STREQ(rows[ReportRowOf(&S::importUpdated).value()].trailer, "Updated Clients");
    // Adding the comparison counts 1 for each non-empty trailer. The dereference needs a non-null
    // pointer in every row, so a row without a trailer holds an empty string.
    std::size_t trailers = 0;
    for (const ReportRow& row : rows)
        trailers += *row.trailer != '\0';
    EXPECT_EQ(trailers, 2u);
}

// Goes from the counters to the rows. The set drops repeats, so two counters landing on one row
// add a single entry, and the counter's key in each message tells which one failed.
TEST(ReportRows, EveryCounterIsShownOnceInItsOwnSection) {
    std::set<std::size_t> valueRows;
    for (const StatCounter& counter : StatCounters()) {
        const auto row = ReportRowOf(counter.member);
        ASSERT_TRUE(row.has_value()) << counter.key;
        EXPECT_EQ(ReportRows()[*row].section, counter.section) << counter.key;
        valueRows.insert(*row);
    }
    // Ten counters in nine rows: the import's total and read share the row "Clients".
    EXPECT_EQ(valueRows.size(), 9u);
    EXPECT_EQ(ReportRowOf(&S::importTotal), ReportRowOf(&S::importRead));
    // The same total taken from the table's side: a further row with a value that no counter leads
    // to would raise it above nine.
    std::size_t withValue = 0;
    for (const ReportRow& row : ReportRows())
        withValue += row.value != RowValue::None;
    EXPECT_EQ(withValue, 9u);
}

// total goes into importTotal and read into importRead; shown is the exact text expected in the
// shared row.
struct ClientsCase {
    std::uint32_t total, read;
    const char* shown;
};

class ClientsRowTest : public ::testing::TestWithParam<ClientsCase> {};

TEST_P(ClientsRowTest, ShowsTheFilesCountAndWhileTheyDifferWhatWasRead) {
    CreditStats stats;
    stats.importTotal = GetParam().total;
    stats.importRead = GetParam().read;
    const ReportRow& row = ReportRows()[ReportRowOf(&S::importTotal).value()];
    EXPECT_EQ(RowValueText(row, stats), GetParam().shown);
    // The key holds the total in the upper 32 bits and the read count in the lower, so a change in
    // either gives another key: 100 and 57 make 429496729657. The total is widened before the
    // shift, as shifting a 32-bit value by 32 is undefined.
    EXPECT_EQ(RowValueKey(row, stats), (std::uint64_t{GetParam().total} << 32) | GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(Counts, ClientsRowTest,
                         ::testing::Values(ClientsCase{0, 0, "0"}, ClientsCase{25, 25, "25"},
                                           ClientsCase{100, 57, "100 / 57"},
                                           // Counts are unsigned, however large the claim.
                                           ClientsCase{4000000000u, 1, "4000000000 / 1"}));

// Giving all counters the same 7 keeps importTotal and importRead equal, so the row they share
// reads "7" and not "7 / 7", and one expected text fits every row with a value.
TEST(ReportRows, RowsWithoutAValueStayEmptyWhateverTheCounters) {
    CreditStats stats;
    for (const StatCounter& counter : StatCounters())
        stats.*counter.member = 7;
    for (const ReportRow& row : ReportRows())
        EXPECT_EQ(RowValueText(row, stats), row.value == RowValue::None ? "" : "7") << row.Name();
}
