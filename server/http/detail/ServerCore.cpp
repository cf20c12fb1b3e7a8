/*
 * Holds what every listener of a server shares. It admits connections and logs refusals at a
 * limited rate. It tracks live HTTP and WebSocket sessions and the pipes of streamed exchanges. It
 * also runs a shutdown that drains them. beginShutdown cancels signals, closes listeners, asks
 * idle sessions and WebSockets to close, and then polls every 50 ms. Polling ends once both
 * session maps are empty, or the grace period passes; then the open pipes are failed and the
 * io_context is stopped. Drain can only finish early if sessions remove themselves from the maps.
 */
#include "ServerCore.h"

#include "Listener.h"
#include "StreamedExchange.h"
#include "WebSocketSession.h"
#include "core/AddressGroup.h"
#include "core/Log.h"

#include <algorithm>

namespace brivane::server::detail {

namespace {
// Refused connections are logged at most this often, with how many there were since.
constexpr std::chrono::seconds RefusalLogInterval {10};
} // namespace

// A thread count of zero or less still gives the io_context a concurrency hint of 1.
ServerCore::ServerCore(HttpServerOptions opts)
    : options(std::move(opts)), connections(options.maxConnections, options.maxConnectionsPerAddress),
      ioc(std::max(1, options.threads)), drainTimer(ioc)
{
}

ConnectionSlot ServerCore::admitConnection(const std::string &peer)
{
    // A trusted proxy is admitted under an empty key instead of its address-group key.
    const bool proxy = options.trustedProxies.contains(peer);
    ConnectionSlot slot = connections.admit(proxy ? std::string() : addressGroupKey(peer));
    if (slot)
        return slot;
    // Only refusals take this mutex; admitted connections return above without it.
    std::lock_guard lock(m_refusedMutex);
    ++m_refusedSince;
    const auto now = std::chrono::steady_clock::now();
    // Refusals are counted between warnings. For example, after a warning at 0 s, refusals at 3 s
    // and 7 s only count; one at 12 s logs a count of 3 and resets.
    if (now - m_refusedLogged >= RefusalLogInterval) {
        log::warn("connections_refused",
                  {{"count", std::to_string(m_refusedSince)},
                   {"last_client", peer},
                   {"hint", "a connection cap was reached"}});
        m_refusedLogged = now;
        m_refusedSince = 0;
    }
    return slot;
}

void ServerCore::registerSession(const void *key, std::weak_ptr<IdleClosable> session)
{
    std::lock_guard lock(sessionsMutex);
    // emplace keeps an existing entry, so registering a key twice leaves the first session.
    sessions.emplace(key, std::move(session));
}

void ServerCore::unregisterSession(const void *key)
{
    std::lock_guard lock(sessionsMutex);
    sessions.erase(key);
}

void ServerCore::registerWebSocket(const std::shared_ptr<WebSocketSessionBase> &socket)
{
    std::lock_guard lock(sessionsMutex);
    webSockets.emplace(socket.get(), socket);
    // The key is captured as a plain address, so the entry can still be erased after the object
    // itself is gone.
    socket->onDestroyed = [this, key = static_cast<const void *>(socket.get())] {
        std::lock_guard lock(sessionsMutex);
        webSockets.erase(key);
    };
}

std::size_t ServerCore::sessionCount()
{
    std::lock_guard lock(sessionsMutex);
    // Entries whose weak_ptr has expired but which are not yet erased still count here and hold
    // off the drain.
    return sessions.size() + webSockets.size();
}

void ServerCore::registerPipe(const std::shared_ptr<StreamPipe> &pipe)
{
    std::lock_guard lock(m_pipesMutex);
    // Expired pipes are pruned on each registration, so the list only holds recent entries.
    std::erase_if(m_pipes, [](const std::weak_ptr<StreamPipe> &weak) { return weak.expired(); });
    m_pipes.push_back(pipe);
}

void ServerCore::failOpenPipes()
{
    // Live pipes are copied out under the lock, so failBoth runs without m_pipesMutex held.
    std::vector<std::shared_ptr<StreamPipe>> open;
    {
        std::lock_guard lock(m_pipesMutex);
        for (auto &weak : m_pipes)
            if (auto pipe = weak.lock())
                open.push_back(std::move(pipe));
        m_pipes.clear();
    }
    for (const auto &pipe : open)
        pipe->failBoth(failure("SERVER_STOPPING", "the server is stopping"));
}

void ServerCore::beginShutdown()
{
    // exchange makes the shutdown run once, even if several threads or signals request it.
    if (stopping.exchange(true))
        return;
    if (signals) {
        boost::system::error_code ignored;
        signals->cancel(ignored);
    }
    for (const auto &listener : listeners)
        listener->close();
    // Sessions are locked and collected first and closed outside sessionsMutex, because closing
    // may unregister, which takes the same non-recursive mutex.
    std::vector<std::shared_ptr<IdleClosable>> liveSessions;
    std::vector<std::shared_ptr<WebSocketSessionBase>> liveSockets;
    {
        std::lock_guard lock(sessionsMutex);
        for (auto &[key, weak] : sessions)
            if (auto session = weak.lock())
                liveSessions.push_back(std::move(session));
        for (auto &[key, weak] : webSockets)
            if (auto socket = weak.lock())
                liveSockets.push_back(std::move(socket));
    }
    for (const auto &session : liveSessions)
        session->closeIfIdle();
    for (const auto &socket : liveSockets)
        socket->close();
    drainDeadline = std::chrono::steady_clock::now() + options.shutdownGrace;
    awaitDrain();
}

void ServerCore::awaitDrain()
{
    // Stopping the poll here lets run() return once no other work is left.
    if (sessionCount() == 0)
        return; // nothing left to run: the threads return from ioc.run() by themselves
    if (std::chrono::steady_clock::now() >= drainDeadline) {
        log::warn("shutdown_forced", {{"open_connections", std::to_string(sessionCount())}});
        failOpenPipes();
        // Forced stop: run() returns even though connections are still open.
        ioc.stop();
        return;
    }
    drainTimer.expires_after(std::chrono::milliseconds(50));
    // A cancelled wait reports an error, which ends the polling.
    drainTimer.async_wait([this](boost::system::error_code ec) {
        if (!ec)
            awaitDrain();
    });
}

} // namespace brivane::server::detail
