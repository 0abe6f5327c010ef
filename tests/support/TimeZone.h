#pragma once
// The system's time zone set for one test (a TZ text, "UTC0" or "EET-2"), and put back after,
// so that local dates hold on every machine.

#include <cstdlib>
#include <ctime>
#include <string>

class TimeZone {
  public:
    explicit TimeZone(const char* zone = "UTC0") { Set(zone); }
    ~TimeZone() { Set(old_.empty() ? nullptr : old_.c_str()); }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

  private:
    static void Set(const char* zone) {
#ifdef _WIN32
        _putenv_s("TZ", zone != nullptr ? zone : "");
        _tzset();
#else
        if (zone != nullptr)
            setenv("TZ", zone, 1);
        else
            unsetenv("TZ");
        tzset();
#endif
    }
    std::string old_ = std::getenv("TZ") != nullptr ? std::getenv("TZ") : "";
};
