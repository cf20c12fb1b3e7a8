#pragma once

#include "http/HttpServer.h"
#include "support/OneTokenAuthenticator.h"

#include <gtest/gtest.h>

#include <thread>

namespace brivane::server::testing {

// The listener on a free loopback port, serving on a thread of its own until the object goes.
class InProcessServer
{
public:
    explicit InProcessServer(const Router &router, HttpServerOptions options = {}) : m_server(options)
    {
        auto bound = m_server.listen("test", "127.0.0.1", 0, router);
        EXPECT_TRUE(bound.ok());
        if (bound)
            m_port = bound->port;
    }
    ~InProcessServer() { stop(); }

    void start()
    {
        m_thread = std::thread([this] { m_server.run(); });
    }
    void stop()
    {
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    std::uint16_t port() const { return m_port; }

private:
    HttpServer m_server;
    std::uint16_t m_port = 0;
    std::thread m_thread;
};

} // namespace brivane::server::testing
