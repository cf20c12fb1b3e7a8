#pragma once

#include "ClientAddress.h"
#include "HostNames.h"
#include "Router.h"
#include "core/Expected.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace brivane::server {

inline constexpr std::size_t DefaultMaxConnections = 4096;
inline constexpr std::size_t DefaultMaxConnectionsPerAddress = 512;

struct HttpServerOptions
{
    int threads = 2;
    std::chrono::seconds idleTimeout {60}; // waiting for the next request on a kept-alive connection
    // A request's header must be complete this long after its first byte; a new connection's first request
    // counts from the connect.
    std::chrono::seconds headerTimeout {10};
    std::chrono::seconds requestTimeout {30}; // reading one request's body, writing one response
    std::chrono::seconds shutdownGrace {10}; // requests in progress may finish within this after a signal
    std::size_t maxHeaderBytes = 16 * 1024;
    // Open connections (HTTP and WebSocket, all listeners): in all, and from one client address (an IPv6
    // client by its /64). A trusted proxy counts in the total only. Beyond a cap, a connection is closed
    // as soon as it is accepted.
    std::size_t maxConnections = DefaultMaxConnections;
    std::size_t maxConnectionsPerAddress = DefaultMaxConnectionsPerAddress;
    HostNames hostNames; // the Host a request may carry (421 otherwise); empty: any
    TrustedProxies trustedProxies; // whose X-Forwarded-For gives request.clientAddress
};

struct BoundAddress
{
    std::string host; // numeric, as bound
    std::uint16_t port = 0;
    bool tls = false;

    // "http://127.0.0.1:8091", "https://[::1]:8091"
    std::string url() const;
};

// HTTP/1.1 listeners on a small thread pool. Each listener has its own router; all share the threads.
class HttpServer
{
public:
    explicit HttpServer(HttpServerOptions options = {});
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Serves every listener over TLS (1.2 or later) with a PEM certificate chain and its private key. Call
    // before listen(); a failure says which file could not be used.
    Expected<void> enableTls(const std::filesystem::path &certificateChain,
                             const std::filesystem::path &privateKey);

    // Binds at once (port 0 picks a free port) and gives the address bound. `name` labels the log lines.
    // The router must outlive the server and may still receive routes until run() starts.
    Expected<BoundAddress> listen(std::string name, const std::string &host, std::uint16_t port,
                                  const Router &router);

    // Serves until SIGINT or SIGTERM arrives or stop() is called; then accepts nothing new, closes idle
    // connections, lets requests in progress finish (within shutdownGrace) and returns.
    void run();
    // Thread-safe; may be called before, during or after run().
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace brivane::server
