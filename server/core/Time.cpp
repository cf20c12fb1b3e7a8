/*
 * Reads the wall clock as microseconds since the epoch and formats such a count as UTC ISO 8601
 * text with milliseconds.
 */
#include "Time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace brivane::server {

std::int64_t nowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::string isoTimeFromMicros(std::int64_t micros)
{
    std::int64_t seconds = micros / 1'000'000;
    std::int64_t remainder = micros % 1'000'000;
    // Division truncates toward zero, so a negative count borrows a second: -1 gives seconds -1
    // and remainder 999999, printed as 1969-12-31T23:59:59.999Z.
    if (remainder < 0) {
        remainder += 1'000'000;
        --seconds;
    }
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm utc {};
    gmtime_r(&time, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(remainder / 1000));
    return text;
}

} // namespace brivane::server
