#pragma once
// The report of the ten statistics counters: its 16 rows in order, each with its label and where
// its value comes from. The window's report, the command-line tool's `info` (text and JSON) and
// the tests all read this one table; no other place knows a row by its number.

#include "CreditStats.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The two halves of the report.
enum class ReportSection {
    CreditFile, // "Credit File Info": the whole store
    Import,     // "Import Info": the last import
};

// One of the ten counters, with the name scripts know it by.
struct StatCounter {
    const char* key; // "clientCount", ... as in the JSON of `info`
    std::uint32_t CreditStats::*member;
    ReportSection section;
};

// The ten counters in the order of CreditStats.
std::span<const StatCounter> StatCounters();

enum class RowValue {
    None,            // the value cell stays empty: headings, rules and spacers
    Counter,         // one counter, as a decimal number
    ImportedOfTotal, // importTotal, and while they differ also importRead: "100 / 57"
};

struct ReportRow {
    const char* label;                   // the first column
    RowValue value;                      // the second column
    std::uint32_t CreditStats::*counter; // RowValue::Counter only, else null
    const char* trailer;                 // the third column, right of the value; "" for none
    ReportSection section;

    // What names the row for a reader: the label, or the trailer when the label is empty.
    const char* Name() const { return *label != '\0' ? label : trailer; }
};

inline constexpr std::size_t kReportRowCount = 16;
inline constexpr const char* kReportRule = "---------------------------"; // 27 hyphens

// The rows from top to bottom.
std::span<const ReportRow, kReportRowCount> ReportRows();

// The row that shows `counter` (importRead: the row of importTotal), or nothing.
std::optional<std::size_t> ReportRowOf(std::uint32_t CreditStats::*counter);

// The value cell's text: "" for a row without a value, else the number(s) as decimal text.
std::string RowValueText(const ReportRow& row, const CreditStats& stats);

// The widest text a value cell can show: the import row with two different counts of ten
// digits each. The value column is sized for it.
std::string WidestRowValueText();

// What assistive technology calls the report.
inline constexpr const char* kReportName = "Credit statistics";

// The value as one number, to tell cheaply whether the text would change: the counter, or for
// the import row importTotal in the high half and importRead in the low half.
std::uint64_t RowValueKey(const ReportRow& row, const CreditStats& stats);

// The column headings and initial widths of the report, at the reference font.
inline constexpr std::array<const char*, 3> kReportHeadings = {"Description", "Value", ""};
inline constexpr std::array<int, 3> kReportColumnWidths = {120, 120, 80};
