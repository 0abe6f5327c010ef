#pragma once
// A time as people read it: in UTC, or as the local date.

#include <cstdint>
#include <string>

// "2023-11-14T22:13:20Z".
std::string UtcTimeOf(std::uint32_t secondsSinceEpoch);
// The same as a stamp for file names, "20231114-221320".
std::string UtcStampOf(std::uint32_t secondsSinceEpoch);

// "2023-11-15": the day in the system's time zone.
std::string LocalDateOf(std::uint32_t secondsSinceEpoch);

// A month of the calendar in the system's time zone.
struct LocalMonth {
    int year = 1970;
    int month = 1;          // 1 for January
    std::int64_t start = 0; // its first second, in seconds since 1970
};
// The month `offset` months after (or, negative, before) the one holding `time`.
LocalMonth LocalMonthOf(std::int64_t time, int offset);
