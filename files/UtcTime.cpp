#include "UtcTime.h"

#include <chrono>
#include <cstdio>
#include <ctime>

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

std::string LocalDateOf(std::uint32_t secondsSinceEpoch) {
    // The zone's rules are the C library's: the standard library's zone database is not on
    // every system the program runs on.
    const std::time_t time = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &time) != 0)
        return UtcTimeOf(secondsSinceEpoch).substr(0, 10);
#else
    if (localtime_r(&time, &local) == nullptr)
        return UtcTimeOf(secondsSinceEpoch).substr(0, 10);
#endif
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return std::string(text, n);
}
