#pragma once

// Private to the listener: includes Boost.Beast.
#include "ConnectionCounter.h"
#include "http/WebSocket.h"

#include <atomic>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <functional>
#include <mutex>

namespace brivane::server::detail {

// A WebSocket as the listener counts it.
class WebSocketSessionBase : public WebSocketConnection
{
public:
    ~WebSocketSessionBase() override
    {
        if (onDestroyed)
            onDestroyed();
    }

    // Runs when the session is gone (the listener counts open connections).
    std::function<void()> onDestroyed;
    // The connection's place under the caps, taken over from its HTTP session.
    ConnectionSlot slot;
};

// One upgraded connection over `Stream` (TCP, or TLS over TCP). Reads and writes run on the socket's
// strand; send() and close() may come from any thread and are handed to it.
template<class Stream>
class WebSocketSession final : public WebSocketSessionBase,
                               public std::enable_shared_from_this<WebSocketSession<Stream>>
{
public:
    using Accepted = std::function<void(std::shared_ptr<WebSocketConnection>)>;

    WebSocketSession(Stream &&stream, std::size_t maxMessageBytes);

    // Completes the upgrade; `accepted` runs on the strand once it succeeded.
    void accept(boost::beast::http::request<boost::beast::http::string_body> request, Accepted accepted);

    void start(Handlers handlers) override;
    void send(std::string text) override;
    std::size_t bufferedBytes() const override;
    void limitMessages(std::size_t maxBytes) override;
    void close() override;

private:
    std::shared_ptr<WebSocketSession> self() { return this->shared_from_this(); }
    void read();
    void onRead(boost::beast::error_code ec, std::size_t bytes);
    void write();
    void onWrite(boost::beast::error_code ec, std::size_t bytes);
    void closeWhenWritten();
    void finish();

    boost::beast::websocket::stream<Stream> m_socket;
    boost::beast::flat_buffer m_readBuffer;
    const std::size_t m_maxMessageBytes;
    std::atomic<std::size_t> m_messageLimit;

    // Strand only.
    Handlers m_handlers;
    bool m_accepted = false; // the handshake is over (either way)
    bool m_writing = false;
    bool m_closing = false; // close asked for: once the queue is written, the close frame goes out
    bool m_closeSent = false;
    bool m_finished = false;

    mutable std::mutex m_mutex; // guards the queue and the counters below
    std::deque<std::string> m_queue;
    std::size_t m_queuedBytes = 0;
    bool m_closed = false; // send() is ignored from here on
};

} // namespace brivane::server::detail
