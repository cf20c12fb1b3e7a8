#pragma once

// Private to the listener: includes Boost.Asio.
#include "ServerCore.h"
#include "http/Router.h"

#include <boost/asio/ip/tcp.hpp>
#include <string>

namespace brivane::server::detail {

// The peer's address as text, an IPv4 address mapped into IPv6 as plain IPv4; empty when unknown.
std::string peerAddress(const boost::asio::ip::tcp::socket &socket);

// Serves HTTP/1.1 requests on an accepted connection until it closes (or hands it to a WebSocket), over TLS
// when the server has a TLS context. The connection holds `slot` for as long as it is open.
void startHttpSession(boost::asio::ip::tcp::socket socket, ConnectionSlot slot, ServerCore &core,
                      const Router &router, const std::string &listener);

} // namespace brivane::server::detail
