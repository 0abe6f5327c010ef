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
