#pragma once

// Private to the listener: includes Boost.Asio.
#include "ConnectionCounter.h"
#include "http/HttpServer.h"

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace brivane::server::detail {

class Listener;
struct StreamPipe;

// An HTTP connection as the shutdown sees it.
class IdleClosable
{
public:
    virtual ~IdleClosable() = default;
    // A connection that waits for its next request closes now; one in the middle of a request finishes it
    // and closes afterwards.
    virtual void closeIfIdle() = 0;
};

class WebSocketSessionBase;

// What all listeners of one server share: the threads, the open connections and the shutdown.
struct ServerCore
{
    explicit ServerCore(HttpServerOptions opts);

    HttpServerOptions options;
    // Declared before the io_context: handlers destroyed with it release sessions, which unregister here
    // and give their connection slots back.
    ConnectionCounter connections;
    std::unique_ptr<boost::asio::ssl::context> tls; // null: plain HTTP
    std::mutex sessionsMutex;
    std::unordered_map<const void *, std::weak_ptr<IdleClosable>> sessions;
    std::unordered_map<const void *, std::weak_ptr<WebSocketSessionBase>> webSockets;
    boost::asio::io_context ioc;
    std::atomic<bool> stopRequested {false};
    std::atomic<bool> stopping {false};
    std::vector<std::shared_ptr<Listener>> listeners;
    boost::asio::signal_set *signals = nullptr;
    boost::asio::steady_timer drainTimer;
    std::chrono::steady_clock::time_point drainDeadline;

    void registerSession(const void *key, std::weak_ptr<IdleClosable> session);
    void unregisterSession(const void *key);
    void registerWebSocket(const std::shared_ptr<WebSocketSessionBase> &socket);
    std::size_t sessionCount();

    // Streamed exchanges whose workers may be waiting: when the server stops for good, they are told.
    void registerPipe(const std::shared_ptr<StreamPipe> &pipe);
    void failOpenPipes();

    // A place for a new connection from `peer`, or an empty slot when a cap is reached.
    ConnectionSlot admitConnection(const std::string &peer);

    void beginShutdown();

private:
    void awaitDrain();

    std::mutex m_refusedMutex;
    std::chrono::steady_clock::time_point m_refusedLogged;
    std::size_t m_refusedSince = 0;

    std::mutex m_pipesMutex;
    std::vector<std::weak_ptr<StreamPipe>> m_pipes;
};

} // namespace brivane::server::detail
