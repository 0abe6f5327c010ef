/*
 * Turns a CreditStats into the cells of the report by way of two constant tables, one naming the
 * counters and one laying out the rows. A row holds a pointer to a CreditStats member, not a
 * value, so the same row serves whichever CreditStats is passed in. RowValueText, RowValueKey and
 * ReportRowOf branch on the row's RowValue, so a new kind of value has to be handled in all three.
 */
#include "ReportRows.h"

#include <cstdint>
#include <utility>

namespace {

using S = CreditStats;
using Section = ReportSection;

// WidestRowValueText fills the counters through this table; one left out would stay zero there and
// could make the value column too narrow.
constexpr std::array<StatCounter, 10> kCounters{{
    {"clientCount", &S::clientCount, Section::CreditFile},
    {"clientsWithSui", &S::clientsWithSui, Section::CreditFile},
    {"clientsWithTip", &S::clientsWithTip, Section::CreditFile},
    {"importTotal", &S::importTotal, Section::Import},
    {"importRead", &S::importRead, Section::Import},
    {"importWithSui", &S::importWithSui, Section::Import},
    {"importWithTip", &S::importWithTip, Section::Import},
    {"importEmpty", &S::importEmpty, Section::Import},
    {"importNew", &S::importNew, Section::Import},
    {"importUpdated", &S::importUpdated, Section::Import},
}};

constexpr ReportRow Text(const char* label, Section section) {
    return {label, RowValue::None, nullptr, "", section};
}
constexpr ReportRow Count(const char* label, std::uint32_t S::*counter, Section section,
                          const char* trailer = "") {
    return {label, RowValue::Counter, counter, trailer, section};
}

// A row's position here is the index ReportRowOf returns. More rows than kReportRowCount do not
// compile, but fewer do: the rest would be zeroed, with a null label that ReportRow::Name
// dereferences.
constexpr std::array<ReportRow, kReportRowCount> kRows{{
    Text("Credit File Info", Section::CreditFile),
    Text(kReportRule, Section::CreditFile),
    Count("Number of Clients", &S::clientCount, Section::CreditFile),
    Count("Clients with SUI", &S::clientsWithSui, Section::CreditFile),
    Count("Clients with TIP", &S::clientsWithTip, Section::CreditFile),
    Text("", Section::CreditFile),
    Text("", Section::CreditFile),
    Text("Import Info", Section::Import),
    Text(kReportRule, Section::Import),
    {"Clients", RowValue::ImportedOfTotal, nullptr, "", Section::Import},
    Count("Clients with SUI", &S::importWithSui, Section::Import),
    Count("Clients with TIP", &S::importWithTip, Section::Import),
    Count("Empty Clients", &S::importEmpty, Section::Import),
    Text("", Section::Import),
    // These two carry their labels right of the value.
    Count("", &S::importNew, Section::Import, "New Clients"),
    Count("", &S::importUpdated, Section::Import, "Updated Clients"),
}};

} // namespace

std::span<const StatCounter> StatCounters() {
    return kCounters;
}

std::span<const ReportRow, kReportRowCount> ReportRows() {
    return kRows;
}

std::optional<std::size_t> ReportRowOf(std::uint32_t CreditStats::*counter) {
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        const ReportRow& row = kRows[i];
        // The kind is tested first because headings and spacers hold a null member pointer;
        // without the test a null `counter` would match row 0 instead of ending in nullopt.
        if (row.value == RowValue::Counter && row.counter == counter)
            return i;
        if (row.value == RowValue::ImportedOfTotal &&
            (counter == &S::importTotal || counter == &S::importRead))
            return i;
    }
    return std::nullopt;
}

// Counters are unsigned; a header claiming billions of records must not read as negative.
std::string RowValueText(const ReportRow& row, const CreditStats& stats) {
    switch (row.value) {
    case RowValue::None:
        return {};
    case RowValue::Counter:
        return std::to_string(stats.*row.counter);
    case RowValue::ImportedOfTotal:
        // A file that stopped early shows its record count and what was read of it.
        if (stats.importTotal == stats.importRead)
            return std::to_string(stats.importTotal);
        return std::to_string(stats.importTotal) + " / " + std::to_string(stats.importRead);
    }
    return {};
}

std::uint64_t RowValueKey(const ReportRow& row, const CreditStats& stats) {
    switch (row.value) {
    case RowValue::None:
        return 0;
    case RowValue::Counter:
        return stats.*row.counter;
    case RowValue::ImportedOfTotal:
        // Widened before the shift, since shifting a 32-bit value by 32 is undefined. Counts of
        // 100 and 57 give 100 * 2^32 + 57 = 429496729657, so a change in either count changes the
        // key.
        return (std::uint64_t{stats.importTotal} << 32) | stats.importRead;
    }
    return 0;
}

// Formats each row with the largest counts and keeps the longest result: "4294967295 /
// 4294967294", 23 characters against 10 for a single counter. Length is counted in characters, not
// in pixels.
std::string WidestRowValueText() {
    CreditStats largest{};
    for (const StatCounter& counter : kCounters)
        largest.*counter.member = UINT32_MAX;
    largest.importRead = UINT32_MAX - 1; // unequal, so the row shows both
    std::string widest;
    for (const ReportRow& row : kRows) {
        std::string text = RowValueText(row, largest);
        if (text.size() > widest.size())
            widest = std::move(text);
    }
    return widest;
}
