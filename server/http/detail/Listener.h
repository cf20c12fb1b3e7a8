#pragma once

// Private to the listener: includes Boost.Asio.
#include "ServerCore.h"
#include "http/Router.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <memory>
#include <string>

namespace brivane::server::detail {

// Accepts connections on one address and starts an HTTP session for each.
class Listener : public std::enable_shared_from_this<Listener>
{
public:
    Listener(ServerCore &core, const Router &router, std::string name);

    Expected<BoundAddress> bind(const std::string &host, std::uint16_t port);
    void start();
    void close();

private:
    void accept();
    void onAccept(boost::system::error_code ec, boost::asio::ip::tcp::socket socket);

    ServerCore &m_core;
    const Router &m_router;
    std::string m_name;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_retry;
};

} // namespace brivane::server::detail
