/*
 * Keeps the open terminal sessions under random ids, each tied to the user and connection that
 * opened it, and answers every call only for that user. open() reserves a slot under the lock,
 * opens the session without it, then files it. The per-user limit counts live sessions plus opens
 * still in progress. Sessions leave the map when a read finds them finished, on close, or when
 * sweep() finds them ended and idle past the timeout.
 */
#include "terminal/TerminalRegistry.h"

#include "core/Random.h"
#include "core/UserLimit.h"
#include "terminal/TerminalErrors.h"

#include <vector>

namespace brivane::server::terminal {

namespace {

// Session ids are made from this many random bytes, encoded URL-safe by randomUrlSafeToken.
constexpr std::size_t sessionIdBytes = 24;

} // namespace

TerminalRegistry::TerminalRegistry(LinkLookup links, TerminalRegistryOptions options)
    : m_links(std::move(links)), m_options(std::move(options))
{
}

TerminalRegistry::~TerminalRegistry()
{
    // Sessions are moved out under the lock and closed after it is released, so close() never runs
    // with the mutex held.
    std::map<std::string, Entry> sessions;
    {
        std::lock_guard lock(m_mutex);
        sessions.swap(m_sessions);
    }
    for (auto &[id, entry] : sessions)
        entry.session->close();
}

Expected<OpenedTerminal> TerminalRegistry::open(const std::string &userId, const std::string &connectionId,
                                                TerminalSize size, InitialOutput initial)
{
    if (!validSize(size))
        return invalidSize();
    {
        std::lock_guard lock(m_mutex);
        sweep();
        // Opens still in progress count against the limit, so two concurrent opens at the last
        // free slot cannot both pass; for example, a limit of 4 with 3 live and 1 opening is
        // refused.
        if (liveCountLocked(userId) + m_openingByUser[userId] >= m_options.maxSessionsPerUser) {
            return userLimitReached("open terminal sessions", m_options.maxSessionsPerUser,
                                    "close one first");
        }
        ++m_openingByUser[userId];
    }
    // Gives the reservation back; the entry is erased at zero so the map holds only users with
    // opens in progress.
    const auto release = [&] {
        std::lock_guard lock(m_mutex);
        if (--m_openingByUser[userId] == 0)
            m_openingByUser.erase(userId);
    };

    // This may wait on the network, so it runs without the mutex while the reservation holds the
    // slot.
    auto session = TerminalSession::open(m_links(userId, connectionId), size, m_options.session);
    if (!session) {
        release();
        return session.error();
    }
    OpenedTerminal opened;
    opened.session = std::move(session.value());
    opened.sessionId = randomUrlSafeToken(sessionIdBytes);
    {
        std::lock_guard lock(m_mutex);
        m_sessions.emplace(opened.sessionId, Entry {userId, connectionId, opened.session});
    }
    // The reservation is released only after the session is in m_sessions, so the session is
    // counted at every moment: first as opening, then as live.
    release();
    // Initial output is read after filing, so the session is already reachable by its id while
    // this waits.
    if (initial == InitialOutput::Wait) {
        opened.initialOutput = opened.session->readInitialOutput(m_options.session.initialOutputWait,
                                                                 m_options.session.initialOutputSettle);
    }
    return opened;
}

Expected<std::shared_ptr<TerminalSession>> TerminalRegistry::lookup(const std::string &userId,
                                                                    const std::string &sessionId)
{
    std::lock_guard lock(m_mutex);
    sweep();
    const auto found = m_sessions.find(sessionId);
    // A session of another user gets the same not-found error as an unknown id.
    if (found == m_sessions.end() || found->second.userId != userId)
        return sessionMissing();
    return found->second.session;
}

std::shared_ptr<TerminalSession> TerminalRegistry::find(const std::string &userId,
                                                        const std::string &sessionId)
{
    auto session = lookup(userId, sessionId);
    return session ? session.value() : nullptr;
}

std::string TerminalRegistry::connectionOf(const std::string &userId, const std::string &sessionId)
{
    std::lock_guard lock(m_mutex);
    // An empty string stands for an unknown id or one that is not the user's; unlike lookup(),
    // this does no sweep.
    const auto found = m_sessions.find(sessionId);
    if (found == m_sessions.end() || found->second.userId != userId)
        return {};
    return found->second.connectionId;
}

Expected<CommandOutput> TerminalRegistry::exec(const std::string &userId, const std::string &sessionId,
                                               const std::string &command)
{
    auto session = lookup(userId, sessionId);
    if (!session)
        return session.error();
    return session.value()->exec(command);
}

Expected<void> TerminalRegistry::write(const std::string &userId, const std::string &sessionId,
                                       std::string_view input)
{
    auto session = lookup(userId, sessionId);
    if (!session)
        return session.error();
    return session.value()->write(input);
}

Expected<std::string> TerminalRegistry::read(const std::string &userId, const std::string &sessionId)
{
    auto answer = readWithEnd(userId, sessionId);
    if (!answer)
        return answer.error();
    return std::move(answer.value().output);
}

Expected<TerminalRead> TerminalRegistry::readWithEnd(const std::string &userId, const std::string &sessionId)
{
    auto session = lookup(userId, sessionId);
    if (!session)
        return session.error();
    // The reason is taken first: a session that ended before the read has all of its output, the
    // disconnect notice included, in this read.
    TerminalRead answer;
    answer.ended = session.value()->endReason();
    answer.output = session.value()->read();
    // A finished session is dropped once its last output has been handed out, so the next call for
    // it finds it missing.
    if (session.value()->finished()) {
        std::lock_guard lock(m_mutex);
        m_sessions.erase(sessionId);
    }
    return answer;
}

Expected<void> TerminalRegistry::resize(const std::string &userId, const std::string &sessionId,
                                        TerminalSize size)
{
    auto session = lookup(userId, sessionId);
    if (!session)
        return session.error();
    return session.value()->resize(size);
}

Expected<void> TerminalRegistry::close(const std::string &userId, const std::string &sessionId)
{
    std::shared_ptr<TerminalSession> session;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_sessions.find(sessionId);
        if (found == m_sessions.end() || found->second.userId != userId)
            return sessionMissing();
        // Removed from the map under the lock and closed outside it, as in the destructor.
        session = std::move(found->second.session);
        m_sessions.erase(found);
    }
    session->close();
    return {};
}

std::size_t TerminalRegistry::closeConnection(const std::string &userId, const std::string &connectionId)
{
    std::vector<std::shared_ptr<TerminalSession>> closing;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_sessions.begin(); it != m_sessions.end();) {
            if (it->second.userId == userId && it->second.connectionId == connectionId) {
                // Only sessions matching both the user and the connection are closed; the count of
                // them is returned.
                closing.push_back(std::move(it->second.session));
                it = m_sessions.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto &session : closing)
        session->close();
    return closing.size();
}

std::size_t TerminalRegistry::liveSessionCount(const std::string &userId)
{
    std::lock_guard lock(m_mutex);
    sweep();
    return liveCountLocked(userId);
}

std::size_t TerminalRegistry::liveCountLocked(const std::string &userId) const
{
    std::size_t count = 0;
    for (const auto &[id, entry] : m_sessions) {
        // Ended sessions still in the map are not counted toward the per-user limit.
        if (entry.userId == userId && !entry.session->ended())
            ++count;
    }
    return count;
}

void TerminalRegistry::sweep()
{
    const auto now = std::chrono::steady_clock::now();
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        const TerminalSession &session = *it->second.session;
        // An ended session stays readable until it has been idle for idleTimeout; for example,
        // with a 5-minute timeout, one that ended and was last active 6 minutes ago is dropped.
        const bool forgotten =
            session.ended() && now - session.lastActivity() >= m_options.session.idleTimeout;
        if (forgotten)
            it = m_sessions.erase(it);
        else
            ++it;
    }
}

} // namespace brivane::server::terminal
