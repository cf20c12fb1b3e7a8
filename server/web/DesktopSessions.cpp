/*
 * Keeps an in-memory table of desktop sign-in handoffs keyed by request id. open records the PKCE
 * challenge, complete attaches the signed-in user and a hash of the one-time code, status lets the
 * desktop poll, and redeem hands out the user id once for the right code and verifier. Every call
 * first drops expired entries under one mutex, and a full table evicts the entry nearest expiry.
 */
#include "DesktopSessions.h"

#include "Pkce.h"
#include "core/Sodium.h"

#include <algorithm>

namespace brivane::server {

// A capacity of zero is raised to one, so makeRoom never runs min_element on an empty table and
// erases its end.
DesktopSessions::DesktopSessions(std::chrono::seconds lifetime, std::size_t capacity)
    : m_lifetime(lifetime), m_capacity(std::max<std::size_t>(1, capacity))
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
    std::erase_if(m_entries, [now](const auto &item) { return item.second.expiresAt <= now; });
}

void DesktopSessions::makeRoom()
{
    if (m_entries.size() < m_capacity)
        return;
    // Full of live entries: the one closest to expiry goes first.
    const auto oldest =
        std::min_element(m_entries.begin(), m_entries.end(), [](const auto &a, const auto &b) {
            return a.second.expiresAt < b.second.expiresAt;
        });
    m_entries.erase(oldest);
}

bool DesktopSessions::open(const std::string &requestId, const std::string &challenge, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    dropExpired(now);
    // Opening an existing id again succeeds only while it is unclaimed and carries the same
    // challenge; a different challenge cannot take over the id, and the expiry is not renewed.
    if (const auto it = m_entries.find(requestId); it != m_entries.end())
        return it->second.userId.empty() && it->second.challenge == challenge;
    makeRoom();
    m_entries.emplace(requestId, Entry {challenge, {}, {}, now + m_lifetime});
    return true;
}

bool DesktopSessions::complete(const std::string &requestId, const std::string &challenge,
                               const std::string &userId, const std::string &codeHash, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    dropExpired(now);
    auto it = m_entries.find(requestId);
    if (it == m_entries.end()) {
        // The page was opened before a restart, or long ago: the sign-in still counts.
        makeRoom();
        // The new entry takes the challenge the caller supplied; its expiry is set just below.
        it = m_entries.emplace(requestId, Entry {challenge, {}, {}, {}}).first;
    } else if (!it->second.userId.empty() || it->second.challenge != challenge) {
        return false;
    }
    it->second.userId = userId;
    it->second.codeHash = codeHash;
    // Completion restarts the lifetime, so the desktop has the full period to redeem from this
    // point.
    it->second.expiresAt = now + m_lifetime;
    return true;
}

HandoffStatus DesktopSessions::status(const std::string &requestId, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    dropExpired(now);
    const auto it = m_entries.find(requestId);
    // An unknown id and an expired one give the same answer.
    if (it == m_entries.end())
        return HandoffStatus::Expired;
    return it->second.userId.empty() ? HandoffStatus::Pending : HandoffStatus::Ready;
}

std::optional<std::string> DesktopSessions::redeem(const std::string &requestId, std::string_view code,
                                                   std::string_view verifier, Clock::time_point now)
{
    // Hashed before the lock: the same work for every answer.
    const std::string codeHash = sha256Hex(code);
    // A malformed verifier yields an empty challenge, which verifierMatches below treats as a
    // mismatch.
    const std::string challenge = isWellFormedVerifier(verifier) ? s256Challenge(verifier) : std::string();

    std::lock_guard lock(m_mutex);
    dropExpired(now);
    const auto it = m_entries.find(requestId);
    if (it == m_entries.end() || it->second.userId.empty())
        return std::nullopt;
    Entry &entry = it->second;
    const bool codeMatches = constantTimeEquals(codeHash, entry.codeHash);
    const bool verifierMatches = !challenge.empty() && constantTimeEquals(challenge, entry.challenge);
    if (!codeMatches || !verifierMatches) {
        // Each wrong code or verifier counts against the entry; at MaxWrongTries it is removed, so
        // the right code can no longer be redeemed either.
        if (++entry.wrongTries >= MaxWrongTries)
            m_entries.erase(it);
        return std::nullopt;
    }
    std::string userId = std::move(entry.userId);
    // Erasing on success makes each code usable once.
    m_entries.erase(it);
    return userId;
}

} // namespace brivane::server
