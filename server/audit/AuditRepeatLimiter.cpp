/*
 * Decides, under one mutex, whether an audit entry that can be caused over and over is written.
 * admit keeps a shared window over all keys and a window per key, and counts each entry it
 * refuses. makeRoom evicts keys when the map reaches maxKeys. Callers call admit first and pass
 * the count it returns to withLeftOutCount, which adds that count to the entry's detail.
 */
#include "AuditRepeatLimiter.h"

#include <utility>

namespace brivane::server {

AuditRepeatLimiter::AuditRepeatLimiter(AuditRepeatLimits limits) : m_limits(limits)
{
}

std::optional<std::size_t> AuditRepeatLimiter::admit(const std::string &key, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    // The shared window restarts when its time is over, or when nothing has been written in it
    // yet, so the first entry after a quiet spell starts a fresh window at that moment.
    if (m_writtenInAll == 0 || now - m_windowStart >= m_limits.window) {
        m_windowStart = now;
        m_writtenInAll = 0;
    }

    auto it = m_keys.find(key);
    if (it == m_keys.end()) {
        // A new key while the map is full: if makeRoom frees no slot, the entry is dropped and
        // counted nowhere.
        if (m_keys.size() >= m_limits.maxKeys && !makeRoom(now))
            return std::nullopt;
        it = m_keys.emplace(key, KeyState {now, 0, 0}).first;
    }
    KeyState &state = it->second;
    if (now - state.windowStart >= m_limits.window) {
        state.windowStart = now;
        state.written = 0;
    }
    // Either limit refuses. With the defaults, a second entry for one key within 60 s is counted
    // here instead of written.
    if (state.written >= m_limits.maxPerKey || m_writtenInAll >= m_limits.maxInAll) {
        ++state.leftOut;
        return std::nullopt;
    }
    ++state.written;
    ++m_writtenInAll;
    // Hands back the count left out since the last written entry and resets it, so each count is
    // reported once.
    return std::exchange(state.leftOut, 0);
}

// Keys whose window is over go first, those with nothing left out before those with a count to report.
bool AuditRepeatLimiter::makeRoom(Clock::time_point now)
{
    const auto windowOver = [&](const auto &item) {
        return now - item.second.windowStart >= m_limits.window;
    };
    // The first pass removes only expired keys with no pending count. If the map is still full,
    // the second pass also removes expired keys whose counts are then lost.
    std::erase_if(m_keys, [&](const auto &item) { return windowOver(item) && item.second.leftOut == 0; });
    if (m_keys.size() < m_limits.maxKeys)
        return true;
    std::erase_if(m_keys, windowOver);
    return m_keys.size() < m_limits.maxKeys;
}

std::string withLeftOutCount(std::string detail, std::size_t leftOut)
{
    // Zero leaves the detail unchanged; a count of 1 reads "(1 more like it was not logged)".
    if (leftOut == 0)
        return detail;
    return detail + " (" + std::to_string(leftOut) +
        (leftOut == 1 ? " more like it was" : " more like it were") + " not logged)";
}

} // namespace brivane::server
