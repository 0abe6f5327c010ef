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

namespace {

// The zone's rules are the C library's: the standard library's zone database is not on every
// system the program runs on.
bool LocalTime(std::time_t time, std::tm& local) {
#ifdef _WIN32
    return localtime_s(&local, &time) == 0;
#else
    return localtime_r(&time, &local) != nullptr;
#endif
}

} // namespace

std::string LocalDateOf(std::uint32_t secondsSinceEpoch) {
    std::tm local{};
    if (!LocalTime(static_cast<std::time_t>(secondsSinceEpoch), local))
        return UtcTimeOf(secondsSinceEpoch).substr(0, 10);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return std::string(text, n);
}

LocalMonth LocalMonthOf(std::int64_t time, int offset) {
    std::tm local{};
    if (!LocalTime(static_cast<std::time_t>(time), local)) {
        // Out of the C library's range: the months of UTC.
        using namespace std::chrono;
        const year_month_day date{floor<days>(sys_seconds{seconds{time}})};
        local.tm_year = static_cast<int>(date.year()) - 1900;
        local.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
    }
    // mktime carries the months over into the years and finds the zone's offset on that day.
    local.tm_mon += offset;
    local.tm_mday = 1;
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    const std::time_t start = std::mktime(&local);
    return {local.tm_year + 1900, local.tm_mon + 1, static_cast<std::int64_t>(start)};
}
