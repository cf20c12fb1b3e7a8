#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <unordered_map>

namespace brivane::server {

struct ThrottlePolicy
{
    int freeAttempts; // counted attempts allowed before any wait
    std::chrono::seconds
        firstWait; // wait after the first attempt beyond them; it doubles with each further one
    std::chrono::seconds maxWait;
    std::chrono::seconds forgetAfter; // the count is forgotten after this long without a new one
};

// Counted attempts per key (failed sign-ins, created accounts) and the wait they call for, in a table of
// bounded size. Not thread-safe; the owner locks.
//
// A full table makes room by forgetting, first, keys quiet for longer than `forgetAfter`, then the keys that
// carry least: below their free count, fewest attempts first, oldest first. A key at or over its free count
// is never pushed out, so filling the table with fresh keys cannot wipe the count that holds back guesses at
// someone's password. Should every key be such a key, a new key is not stored and waits `firstWait` (fails
// closed) until room frees up.
class ThrottleTable
{
public:
    using Clock = std::chrono::steady_clock;

    ThrottleTable(ThrottlePolicy policy, std::size_t maxKeys);

    // Zero when the key may try now; otherwise how long it still has to wait.
    Clock::duration waitFor(const std::string &key, Clock::time_point now) const;
    void record(const std::string &key, Clock::time_point now);
    void forget(const std::string &key) { m_counts.erase(key); }

    // Attempts counted for the key; 0 for a key the table does not hold.
    int count(const std::string &key) const
    {
        const auto it = m_counts.find(key);
        return it == m_counts.end() ? 0 : it->second.count;
    }

    std::size_t size() const { return m_counts.size(); }

private:
    struct Attempts
    {
        int count = 0;
        Clock::time_point last;
    };

    bool isForgotten(const Attempts &attempts, Clock::time_point now) const;
    bool isHolding(const Attempts &attempts, Clock::time_point now) const;
    bool hasRoom(Clock::time_point now) const;
    bool makeRoom(Clock::time_point now);

    ThrottlePolicy m_policy;
    std::size_t m_maxKeys;
    std::unordered_map<std::string, Attempts> m_counts;
};

} // namespace brivane::server
