/*
 * Runs one upgraded WebSocket over Beast, with every socket operation on its executor. accept
 * performs the upgrade with handshake and idle time-outs; start installs the handlers and begins a
 * loop in which each read hands the message to onMessage and reads again. send queues text under
 * the mutex from any thread and dispatches a write that sends the queue's front; onWrite pops it
 * and then writes the next message, sends a pending close frame, or reports onDrained. close stops
 * further sends and lets the close frame follow the queue. finish is the single exit: it marks the
 * session done, shuts the socket and runs onClosed once.
 */
#include "WebSocketSession.h"

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;

namespace brivane::server::detail {

namespace {
// Also bounds the closing handshake, so a peer that never answers a close cannot hold up a shutdown.
constexpr std::chrono::seconds HandshakeTimeout {5};
// A peer that answers no ping for this long is gone; pings go out after half of it without traffic.
constexpr std::chrono::seconds IdleTimeout {120};
} // namespace

// The message limit starts at the maximum; read() never lets a later limitMessages raise it beyond
// maxMessageBytes.
template<class Stream>
WebSocketSession<Stream>::WebSocketSession(Stream &&stream, std::size_t maxMessageBytes)
    : m_socket(std::move(stream)), m_maxMessageBytes(maxMessageBytes), m_messageLimit(maxMessageBytes)
{
}

template<class Stream>
void WebSocketSession<Stream>::accept(http::request<http::string_body> request, Accepted accepted)
{
    // The expiry from the HTTP stage is cleared on the TCP layer, since the WebSocket time-out
    // option below takes over.
    beast::get_lowest_layer(m_socket).expires_never();
    // The third field turns on Beast's keep-alive pings.
    m_socket.set_option(websocket::stream_base::timeout {HandshakeTimeout, IdleTimeout, true});
    m_socket.set_option(websocket::stream_base::decorator(
        [](websocket::response_type &response) { response.set(http::field::server, "brivane-server"); }));
    m_socket.read_message_max(m_maxMessageBytes);
    // The request lives in a shared_ptr because async_accept reads it after accept returns; the
    // lambda keeps it alive until completion.
    auto held = std::make_shared<http::request<http::string_body>>(std::move(request));
    m_socket.async_accept(*held, [self = self(), held, accepted = std::move(accepted)](beast::error_code ec) {
        // Set even when the handshake failed, so closeWhenWritten stops waiting on it.
        self->m_accepted = true;
        if (ec || self->m_closing) { // a shutdown that came during the handshake ends it here
            self->finish();
            return;
        }
        accepted(self);
    });
}

template<class Stream> void WebSocketSession<Stream>::start(Handlers handlers)
{
    // When the session already finished (failed handshake, or a close during it), onClosed runs at
    // once and no read starts.
    net::dispatch(m_socket.get_executor(), [self = self(), handlers = std::move(handlers)]() mutable {
        if (self->m_finished) {
            if (handlers.onClosed)
                handlers.onClosed();
            return;
        }
        self->m_handlers = std::move(handlers);
        self->read();
    });
}

template<class Stream> void WebSocketSession<Stream>::send(std::string text)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        // Counted on entry, so bufferedBytes includes the message currently being written.
        m_queuedBytes += text.size();
        m_queue.push_back(std::move(text));
    }
    net::dispatch(m_socket.get_executor(), [self = self()] {
        // A write starts only when none is running and no close frame went out; otherwise onWrite
        // carries on through the queue.
        if (self->m_accepted && !self->m_writing && !self->m_closeSent)
            self->write();
    });
}

template<class Stream> std::size_t WebSocketSession<Stream>::bufferedBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_queuedBytes;
}

template<class Stream> void WebSocketSession<Stream>::limitMessages(std::size_t maxBytes)
{
    m_messageLimit = maxBytes;
}

template<class Stream> void WebSocketSession<Stream>::close()
{
    {
        std::lock_guard lock(m_mutex);
        // Set at once rather than on the strand, so a send right after close is already dropped.
        m_closed = true;
    }
    net::dispatch(m_socket.get_executor(), [self = self()] {
        self->m_closing = true;
        self->closeWhenWritten();
    });
}

template<class Stream> void WebSocketSession<Stream>::read()
{
    // The limit is applied before every read, so a lowered limitMessages takes effect from the
    // next message. Example: maximum 1 MiB and limit 64 KiB give 64 KiB.
    m_socket.read_message_max(std::min(m_messageLimit.load(), m_maxMessageBytes));
    m_socket.async_read(m_readBuffer, beast::bind_front_handler(&WebSocketSession::onRead, self()));
}

template<class Stream> void WebSocketSession<Stream>::onRead(beast::error_code ec, std::size_t)
{
    // Any read error, the peer's close or a time-out included, ends the session.
    if (ec) {
        finish();
        return;
    }
    std::string text = beast::buffers_to_string(m_readBuffer.data());
    // Emptied so the next message does not append to this one.
    m_readBuffer.consume(m_readBuffer.size());
    if (m_handlers.onMessage)
        m_handlers.onMessage(std::move(text));
    // The handler may have led to finish; a finished session starts no read.
    if (!m_finished)
        read();
}

template<class Stream> void WebSocketSession<Stream>::write()
{
    const std::string *front = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.empty())
            return;
        // Only onWrite pops the front, after this write has completed.
        front = &m_queue.front(); // stays put: the queue only grows at its back meanwhile
    }
    m_writing = true;
    // Every message goes out as a text frame.
    m_socket.text(true);
    m_socket.async_write(net::buffer(*front), beast::bind_front_handler(&WebSocketSession::onWrite, self()));
}

template<class Stream> void WebSocketSession<Stream>::onWrite(beast::error_code ec, std::size_t)
{
    m_writing = false;
    bool empty = true;
    {
        std::lock_guard lock(m_mutex);
        if (!m_queue.empty()) {
            // The front is popped even when the write failed, so the byte count matches the queue.
            m_queuedBytes -= m_queue.front().size();
            m_queue.pop_front();
        }
        empty = m_queue.empty();
    }
    // finish may already have run while this write was in flight and left the queue alone, so the
    // queue is cleared here as well.
    if (ec || m_finished) {
        finish();
        std::lock_guard lock(m_mutex);
        m_queue.clear();
        m_queuedBytes = 0;
        return;
    }
    if (!empty) {
        write();
        return;
    }
    // With the queue empty, a pending close sends its frame now; otherwise onDrained tells the
    // owner that everything buffered was written.
    if (m_closing)
        closeWhenWritten();
    else if (m_handlers.onDrained)
        m_handlers.onDrained();
}

template<class Stream> void WebSocketSession<Stream>::closeWhenWritten()
{
    // No close frame while the handshake's answer is still going out: the handshake's end looks at
    // m_closing instead.
    if (m_finished || m_closeSent || m_writing || !m_accepted)
        return;
    {
        std::lock_guard lock(m_mutex);
        // With messages still queued, the write chain's onWrite calls back here once the queue
        // empties.
        if (!m_queue.empty())
            return;
    }
    // Set before the close goes out, so send no longer starts writes.
    m_closeSent = true;
    // The close handshake is bounded by the handshake time-out; a pending read sees the peer's answer.
    m_socket.async_close(websocket::close_code::normal,
                         [self = self()](beast::error_code) { self->finish(); });
}

// Runs its work once; m_closed stops later sends from queueing.
template<class Stream> void WebSocketSession<Stream>::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        if (!m_writing) { // a write in flight still points into the queue; onWrite empties it then
            m_queue.clear();
            m_queuedBytes = 0;
        }
    }
    // Handlers are moved out and cleared first, so onClosed runs only once and what they capture
    // is released.
    Handlers handlers = std::move(m_handlers);
    m_handlers = {};
    beast::error_code ignored;
    // Errors are ignored because the socket may already be closed. Closing the TCP socket cancels
    // pending operations, whose handlers then end in finish's early return.
    beast::get_lowest_layer(m_socket).socket().shutdown(net::ip::tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(m_socket).socket().close(ignored);
    if (handlers.onClosed)
        handlers.onClosed();
}

// Explicit instantiations for plain TCP and TLS, since the template's members are defined only in
// this file.
template class WebSocketSession<beast::tcp_stream>;
template class WebSocketSession<beast::ssl_stream<beast::tcp_stream>>;

} // namespace brivane::server::detail
