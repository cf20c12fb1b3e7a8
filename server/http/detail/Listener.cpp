/*
 * Accepts TCP connections on one bound address and hands each admitted one to an HTTP session.
 * bind resolves the host, then opens, binds and listens, and reports the address actually bound.
 * start begins the accept loop, and each completion rearms it. close shuts the acceptor and the
 * retry timer. All three steps run on the acceptor's strand, so they never overlap an accept
 * handler. Every pending handler holds a shared_ptr to the listener, which keeps it alive until
 * the loop ends.
 */
#include "Listener.h"

#include "HttpSession.h"
#include "core/Log.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/strand.hpp>

namespace net = boost::asio;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

namespace brivane::server::detail {

// The retry timer uses the acceptor's strand executor, so its handler is serialized with accept
// completions and close.
Listener::Listener(ServerCore &core, const Router &router, std::string name)
    : m_core(core), m_router(router), m_name(std::move(name)), m_acceptor(net::make_strand(core.ioc)),
      m_retry(m_acceptor.get_executor())
{
}

Expected<BoundAddress> Listener::bind(const std::string &host, std::uint16_t port)
{
    const auto refused = [&](const std::string &what, const error_code &ec) {
        return failure("LISTEN_FAILED",
                       "cannot listen on " + host + ":" + std::to_string(port) + ": " + what +
                           (ec ? " (" + ec.message() + ")" : ""));
    };
    error_code ec;
    tcp::resolver resolver(m_core.ioc);
    // passive lets an empty host mean the wildcard address, and numeric_service requires the port
    // as digits; only the first resolved endpoint is used.
    const auto results = resolver.resolve(host, std::to_string(port),
                                          tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || results.empty())
        return refused("cannot resolve the host", ec);
    const tcp::endpoint endpoint = results.begin()->endpoint();
    m_acceptor.open(endpoint.protocol(), ec);
    if (ec)
        return refused("cannot open a socket", ec);
    // A failure here is not reported, because bind overwrites ec.
    m_acceptor.set_option(net::socket_base::reuse_address(true), ec);
    m_acceptor.bind(endpoint, ec);
    if (ec)
        return refused("cannot bind", ec);
    m_acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec)
        return refused("cannot listen", ec);
    // The bound endpoint is read back so that asking for port 0 reports the port the OS picked.
    const tcp::endpoint local = m_acceptor.local_endpoint(ec);
    if (ec)
        return refused("cannot read the bound address", ec);
    return BoundAddress {local.address().to_string(), local.port(), m_core.tls != nullptr};
}

void Listener::start()
{
    net::dispatch(m_acceptor.get_executor(), [self = shared_from_this()] { self->accept(); });
}

void Listener::close()
{
    net::dispatch(m_acceptor.get_executor(), [self = shared_from_this()] {
        error_code ignored;
        self->m_acceptor.close(ignored);
        self->m_retry.cancel();
    });
}

void Listener::accept()
{
    if (!m_acceptor.is_open())
        return;
    // Each accepted socket gets its own strand, separate from the acceptor's.
    m_acceptor.async_accept(net::make_strand(m_core.ioc),
                            [self = shared_from_this()](error_code ec, tcp::socket socket) {
                                self->onAccept(ec, std::move(socket));
                            });
}

void Listener::onAccept(error_code ec, tcp::socket socket)
{
    // After close or once shutdown starts, the loop is not rearmed, so the last handler releases
    // the listener.
    if (!m_acceptor.is_open() || m_core.stopping)
        return;
    if (ec) {
        if (ec == net::error::operation_aborted)
            return;
        // Out of descriptors and the like: wait a little instead of spinning.
        log::warn("accept_failed", {{"listener", m_name}, {"error", ec.message()}});
        // A failed accept pauses 100 ms before the next try rather than retrying at once.
        m_retry.expires_after(std::chrono::milliseconds(100));
        m_retry.async_wait([self = shared_from_this()](error_code waitError) {
            if (!waitError)
                self->accept();
        });
        return;
    }
    // A refused connection is closed at once without any HTTP response.
    if (ConnectionSlot slot = m_core.admitConnection(peerAddress(socket))) {
        startHttpSession(std::move(socket), std::move(slot), m_core, m_router, m_name);
    } else {
        error_code ignored;
        socket.close(ignored);
    }
    // Rearms after every accepted socket, whether it was admitted or refused.
    accept();
}

} // namespace brivane::server::detail
