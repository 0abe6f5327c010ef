#include "UtcTime.h"

#include <chrono>
#include <cstdio>

// By the calendar of the standard library, not the C library's gmtime, whose form and range
// differ between systems.
std::string UtcTimeOf(std::uint32_t secondsSinceEpoch) {
    using namespace std::chrono;
    const sys_seconds time{seconds{secondsSinceEpoch}};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    char text[32];
    const int n = std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
        static_cast<int>(clock.seconds().count()));
    return std::string(text, static_cast<std::size_t>(n));
}

std::string UtcStampOf(std::uint32_t secondsSinceEpoch) {
    std::string stamp;
    for (const char c : UtcTimeOf(secondsSinceEpoch)) {
        if (c == 'T')
            stamp += '-';
        else if (c >= '0' && c <= '9')
            stamp += c;
    }
    return stamp;
}
