/*
 * Keeps a per-key attempt count with the time of the last attempt, and turns it into a doubling
 * wait. record() counts an attempt, restarting a count gone quiet for forgetAfter, and makes room
 * in a full table through makeRoom(). waitFor() only reads, and uses hasRoom() to tell an unknown
 * key whether record() could store it. isHolding() marks the keys that makeRoom() never evicts.
 */
#include "ThrottleTable.h"

#include <algorithm>
#include <vector>

namespace brivane::server {

namespace {

// A full table frees this share of its size at once, so that it is not searched again for every new key.
constexpr std::size_t EvictionShare = 16;

} // namespace

ThrottleTable::ThrottleTable(ThrottlePolicy policy, std::size_t maxKeys)
    : m_policy(policy), m_maxKeys(std::max<std::size_t>(maxKeys, 1))
{
}

bool ThrottleTable::isForgotten(const Attempts &attempts, Clock::time_point now) const
{
    return now - attempts.last >= m_policy.forgetAfter;
}

bool ThrottleTable::isHolding(const Attempts &attempts, Clock::time_point now) const
{
    return attempts.count >= m_policy.freeAttempts && !isForgotten(attempts, now);
}

ThrottleTable::Clock::duration ThrottleTable::waitFor(const std::string &key, Clock::time_point now) const
{
    const auto it = m_counts.find(key);
    if (it == m_counts.end())
        return hasRoom(now) ? Clock::duration::zero() : Clock::duration(m_policy.firstWait);
    const Attempts &attempts = it->second;
    if (isForgotten(attempts, now))
        return Clock::duration::zero();
    const int beyond = attempts.count - m_policy.freeAttempts;
    if (beyond < 0)
        return Clock::duration::zero();
    Clock::duration wait = m_policy.firstWait;
    // Example with freeAttempts 3, firstWait 2s, maxWait 60s: count 3 waits 2s, count 5 waits 8s,
    // count 9 doubles to 64s and stops, then the clamp below cuts it to 60s.
    for (int i = 0; i < beyond && wait < m_policy.maxWait; ++i)
        wait *= 2;
    wait = std::min<Clock::duration>(wait, m_policy.maxWait);
    const Clock::time_point allowedAt = attempts.last + wait;
    return allowedAt > now ? allowedAt - now : Clock::duration::zero();
}

void ThrottleTable::record(const std::string &key, Clock::time_point now)
{
    auto it = m_counts.find(key);
    if (it == m_counts.end()) {
        if (m_counts.size() >= m_maxKeys && !makeRoom(now))
            return;
        it = m_counts.emplace(key, Attempts {}).first;
    }
    Attempts &attempts = it->second;
    // A count quiet for forgetAfter starts over, so this attempt counts as the first.
    if (attempts.count > 0 && isForgotten(attempts, now))
        attempts.count = 0;
    ++attempts.count;
    attempts.last = now;
}

bool ThrottleTable::hasRoom(Clock::time_point now) const
{
    return m_counts.size() < m_maxKeys ||
        std::any_of(m_counts.begin(), m_counts.end(),
                    [&](const auto &item) { return !isHolding(item.second, now); });
}

bool ThrottleTable::makeRoom(Clock::time_point now)
{
    std::erase_if(m_counts, [&](const auto &item) { return isForgotten(item.second, now); });
    if (m_counts.size() < m_maxKeys)
        return true;

    using Entry = decltype(m_counts)::iterator;
    std::vector<Entry> expendable;
    for (auto it = m_counts.begin(); it != m_counts.end(); ++it) {
        if (!isHolding(it->second, now))
            expendable.push_back(it);
    }
    if (expendable.empty())
        return false;
    // At least one key, else a sixteenth of maxKeys: a table of 1000 keys frees up to 62 at once.
    const std::size_t count =
        std::min(expendable.size(), std::max<std::size_t>(1, m_maxKeys / EvictionShare));
    // Partitions the candidates so the first count hold the fewest attempts, ties going to the
    // oldest last attempt; erasing these iterators leaves the others valid.
    std::nth_element(expendable.begin(), expendable.begin() + static_cast<std::ptrdiff_t>(count - 1),
                     expendable.end(), [](Entry a, Entry b) {
                         if (a->second.count != b->second.count)
                             return a->second.count < b->second.count;
                         return a->second.last < b->second.last;
                     });
    for (std::size_t i = 0; i < count; ++i)
        m_counts.erase(expendable[i]);
    return true;
}

} // namespace brivane::server
