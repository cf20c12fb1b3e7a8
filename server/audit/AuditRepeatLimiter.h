#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace brivane::server {

struct AuditRepeatLimits
{
    std::chrono::seconds window {60};
    std::size_t maxPerKey = 1; // entries per key per window
    std::size_t maxInAll = 60; // entries per window over all keys
    std::size_t maxKeys = 10'000;
};

// Keeps entries that anyone can cause over and over (sign-ins the throttle refuses) from growing the audit
// log without limit: per key and in all, only so many per window are written. The ones left out are counted,
// and the next entry written for the key says how many there were. A key dropped to bound the memory loses
// its count.
class AuditRepeatLimiter
{
public:
    using Clock = std::chrono::steady_clock;

    explicit AuditRepeatLimiter(AuditRepeatLimits limits = {});

    // Empty when the entry is to be left out; otherwise how many were left out for the key before it.
    std::optional<std::size_t> admit(const std::string &key, Clock::time_point now);

private:
    struct KeyState
    {
        Clock::time_point windowStart;
        std::size_t written = 0; // in the window that began at windowStart
        std::size_t leftOut = 0; // since the last entry written
    };

    bool makeRoom(Clock::time_point now);

    AuditRepeatLimits m_limits;
    std::mutex m_mutex;
    std::unordered_map<std::string, KeyState> m_keys;
    Clock::time_point m_windowStart;
    std::size_t m_writtenInAll = 0;
};

// The detail of an entry written after others were left out: "… (3 more like it were not logged)".
std::string withLeftOutCount(std::string detail, std::size_t leftOut);

} // namespace brivane::server
