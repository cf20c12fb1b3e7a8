#pragma once

// Private to the listener: includes Boost.Asio.
#include "ServerCore.h"
#include "http/Router.h"

#include <boost/asio/ip/tcp.hpp>
#include <string>

namespace brivane::server::detail {

// Serves HTTP/1.1 requests on an accepted connection until it closes (or hands it to a WebSocket).
void startHttpSession(boost::asio::ip::tcp::socket socket, ServerCore &core, const Router &router,
                      const std::string &listener);

} // namespace brivane::server::detail
