#include "DesktopSessions.h"

#include <algorithm>

namespace brivane::server {

DesktopSessions::DesktopSessions(std::chrono::seconds keepFor, std::size_t capacity)
    : m_keepFor(keepFor), m_capacity(std::max<std::size_t>(1, capacity))
{
}

bool DesktopSessions::isValidRequestId(std::string_view requestId)
{
    if (requestId.size() < 8 || requestId.size() > 128)
        return false;
    return std::all_of(requestId.begin(), requestId.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
            c == '_' || c == '-';
    });
}

void DesktopSessions::dropExpired(Clock::time_point now)
{
    std::erase_if(m_waiting, [now](const auto &item) { return item.second.expiresAt <= now; });
}

void DesktopSessions::put(const std::string &requestId, DesktopSignInResult result, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    dropExpired(now);
    if (m_waiting.size() >= m_capacity && !m_waiting.contains(requestId)) {
        // Full of live entries: the one closest to expiry goes first.
        const auto oldest =
            std::min_element(m_waiting.begin(), m_waiting.end(), [](const auto &a, const auto &b) {
                return a.second.expiresAt < b.second.expiresAt;
            });
        m_waiting.erase(oldest);
    }
    m_waiting[requestId] = Waiting {std::move(result), now + m_keepFor};
}

std::optional<DesktopSignInResult> DesktopSessions::take(const std::string &requestId, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_waiting.find(requestId);
    if (it == m_waiting.end())
        return std::nullopt;
    if (it->second.expiresAt <= now) {
        m_waiting.erase(it);
        return std::nullopt;
    }
    DesktopSignInResult result = std::move(it->second.result);
    m_waiting.erase(it);
    return result;
}

} // namespace brivane::server
