// The server's façade: listeners on one thread pool, signals and the orderly shutdown. The connection work
// lives in detail/ (Listener, HttpSession, StreamedExchange, WebSocketSession).
#include "HttpServer.h"

#include "core/Log.h"
#include "detail/Listener.h"
#include "detail/ServerCore.h"

#include <openssl/ssl.h>

#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>
#include <csignal>
#include <thread>
#include <vector>

namespace net = boost::asio;

namespace brivane::server {

std::string BoundAddress::url() const
{
    const bool ipv6 = host.find(':') != std::string::npos;
    return (tls ? "https://" : "http://") + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

struct HttpServer::Impl
{
    explicit Impl(HttpServerOptions options) : core(std::move(options)) { }
    detail::ServerCore core;
};

HttpServer::HttpServer(HttpServerOptions options) : m_impl(std::make_unique<Impl>(std::move(options)))
{
}

HttpServer::~HttpServer()
{
    // Handlers still queued hold sessions that refer to the core; drop them before the core goes.
    m_impl->core.ioc.stop();
    m_impl->core.listeners.clear();
}

Expected<void> HttpServer::enableTls(const std::filesystem::path &certificateChain,
                                     const std::filesystem::path &privateKey)
{
    auto context = std::make_unique<net::ssl::context>(net::ssl::context::tls_server);
    // SSLv2, SSLv3, TLS 1.0 and TLS 1.1 are switched off, leaving TLS 1.2 or later. single_dh_use
    // takes a fresh key for each DH exchange.
    context->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                         net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                         net::ssl::context::no_tlsv1_1 | net::ssl::context::single_dh_use);
    boost::system::error_code ec;
    context->use_certificate_chain_file(certificateChain.string(), ec);
    if (ec)
        return failure("TLS_FAILED",
                       "cannot use the certificate " + certificateChain.string() + ": " + ec.message());
    context->use_private_key_file(privateKey.string(), net::ssl::context::pem, ec);
    if (ec)
        return failure("TLS_FAILED",
                       "cannot use the private key " + privateKey.string() + ": " + ec.message());
    // Both files can load on their own and still not pair. OpenSSL compares the key with the
    // certificate's public key here.
    if (SSL_CTX_check_private_key(context->native_handle()) != 1)
        return failure("TLS_FAILED",
                       "the private key " + privateKey.string() + " does not belong to the certificate " +
                           certificateChain.string());
    // The context is stored only on success, so a failed call leaves the core's TLS setting as it
    // was.
    m_impl->core.tls = std::move(context);
    return {};
}

Expected<BoundAddress> HttpServer::listen(std::string name, const std::string &host, std::uint16_t port,
                                          const Router &router)
{
    auto listener = std::make_shared<detail::Listener>(m_impl->core, router, std::move(name));
    // Binding happens now, so a port already in use fails here rather than in run(). Only a bound
    // listener is kept.
    auto bound = listener->bind(host, port);
    if (!bound)
        return bound.error();
    m_impl->core.listeners.push_back(std::move(listener));
    return bound;
}

void HttpServer::run()
{
    detail::ServerCore &core = m_impl->core;
    net::signal_set signals(core.ioc, SIGINT, SIGTERM);
    // The signal set lives on run()'s stack, so the core's pointer to it is valid only until run()
    // clears it at the end.
    core.signals = &signals;
    signals.async_wait([this](boost::system::error_code ec, int signal) {
        // An error means the wait was cancelled rather than a signal arriving.
        if (ec)
            return;
        log::info("shutdown", {{"signal", signal == SIGINT ? "SIGINT" : "SIGTERM"}});
        stop();
    });
    for (const auto &listener : core.listeners)
        listener->start();

    const auto runLoop = [&core] {
        // An exception from a handler escapes ioc.run(); it is logged and the loop re-enters
        // run(). Only a normal return, once the io_context is stopped or out of work, ends the
        // loop.
        for (;;) {
            try {
                core.ioc.run();
                return;
            } catch (const std::exception &error) {
                log::error("io_exception", {{"what", error.what()}});
            }
        }
    };
    std::vector<std::thread> threads;
    // The calling thread is one of the pool, so threads=2 starts one extra thread, and threads of
    // 1 or less runs on the caller alone.
    for (int i = 1; i < core.options.threads; ++i)
        threads.emplace_back(runLoop);
    runLoop();
    for (std::thread &thread : threads)
        thread.join();
    core.failOpenPipes(); // nothing serves them any more
    core.signals = nullptr;
}

void HttpServer::stop()
{
    detail::ServerCore &core = m_impl->core;
    // The first call wins and later ones return at once. The shutdown is posted so that it runs on
    // a pool thread whichever thread called stop(); before run() it waits in the queue.
    if (core.stopRequested.exchange(true))
        return;
    net::post(core.ioc, [&core] { core.beginShutdown(); });
}

} // namespace brivane::server
