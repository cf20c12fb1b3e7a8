/*
 * Runs a WebSocket client whose socket work all happens on one dedicated thread. open connects and
 * upgrades synchronously on the caller's thread, starts the first read, and only then hands the
 * io_context to that thread. After that, writes, holding and resuming reads, and dropping the link
 * are posted to the io thread. Received messages go into a mutex-guarded inbox, and next and
 * waitClosed wait on it through the condition variable. A read error marks the socket closed. The
 * destructor drops the link, releases the work guard so io.run can return, and joins the thread.
 */
#include "TerminalSocket.h"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace beast = boost::beast;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace brivane::server::testing {

// Everything on the socket happens on `thread`; the test's thread only posts to it and reads the inbox.
struct TerminalSocket::Impl
{
    net::io_context io;
    // Keeps `thread` running while reading is held and nothing is pending; released at destruction.
    std::optional<net::executor_work_guard<net::io_context::executor_type>> keepRunning {io.get_executor()};
    beast::websocket::stream<tcp::socket> socket {io};
    beast::flat_buffer buffer;
    std::deque<std::string> outbox; // io thread only
    bool reading = false; // io thread only
    bool held = false; // io thread only
    std::thread thread;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> inbox;
    bool closed = false;

    void read()
    {
        reading = true;
        // Each completed read either marks the socket closed on error, or moves the whole message
        // into the inbox and empties the buffer for the next one.
        socket.async_read(buffer, [this](beast::error_code ec, std::size_t) {
            reading = false;
            {
                std::lock_guard lock(mutex);
                if (ec) {
                    closed = true;
                } else {
                    inbox.push_back(beast::buffers_to_string(buffer.data()));
                    buffer.consume(buffer.size());
                }
            }
            changed.notify_all();
            // When held, no new read is armed and reading stays false, which is how resumeReading
            // knows it must start one. After an error nothing is re-armed.
            if (!ec && !held)
                read();
        });
    }

    void write()
    {
        socket.text(true);
        // Only the front message is written, and it stays in the deque until its handler pops it,
        // so the buffer passed to async_write remains valid. The handler then starts the next
        // message, so only one write is ever in flight.
        socket.async_write(net::buffer(outbox.front()), [this](beast::error_code ec, std::size_t) {
            outbox.pop_front();
            if (!ec && !outbox.empty())
                write();
        });
    }
};

TerminalSocket::TerminalSocket(std::unique_ptr<Impl> impl) : m_impl(std::move(impl))
{
}

std::unique_ptr<TerminalSocket> TerminalSocket::open(std::uint16_t port, const std::string &target)
{
    auto impl = std::make_unique<Impl>();
    beast::error_code ec;
    impl->socket.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port), ec);
    if (!ec)
        impl->socket.handshake("127.0.0.1:" + std::to_string(port), target, ec);
    if (ec) {
        ADD_FAILURE() << "WebSocket upgrade of " << target << " failed: " << ec.message();
        return nullptr;
    }
    Impl *raw = impl.get();
    raw->read();
    // The pending read and the work guard give io.run work from the start, so it does not return
    // at once.
    raw->thread = std::thread([raw] { raw->io.run(); });
    return std::unique_ptr<TerminalSocket>(new TerminalSocket(std::move(impl)));
}

TerminalSocket::~TerminalSocket()
{
    drop();
    Impl *impl = m_impl.get();
    // The guard is released in a handler posted after drop's handler. Closing the socket makes the
    // pending read fail without re-arming, so run ends and join returns.
    net::post(impl->io, [impl] { impl->keepRunning.reset(); });
    impl->thread.join();
}

void TerminalSocket::send(const nlohmann::json &frame)
{
    sendText(frame.dump());
}

void TerminalSocket::sendText(const std::string &text)
{
    Impl *impl = m_impl.get();
    net::post(impl->io, [impl, text] {
        impl->outbox.push_back(text);
        // A write is started only when this message is the only one queued. Otherwise the running
        // write chain reaches it in order.
        if (impl->outbox.size() == 1)
            impl->write();
    });
}

std::optional<nlohmann::json> TerminalSocket::next(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_impl->mutex);
    // Messages queued before a close still come out first. nullopt is returned only when the inbox
    // is empty, whether because of the close or the timeout.
    m_impl->changed.wait_for(lock, timeout, [&] { return !m_impl->inbox.empty() || m_impl->closed; });
    if (m_impl->inbox.empty())
        return std::nullopt;
    std::string text = std::move(m_impl->inbox.front());
    m_impl->inbox.pop_front();
    // With exceptions off, a text that is not JSON parses to a discarded value instead of
    // throwing.
    return nlohmann::json::parse(text, nullptr, false);
}

bool TerminalSocket::waitClosed(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_impl->mutex);
    return m_impl->changed.wait_for(lock, timeout, [&] { return m_impl->closed; });
}

void TerminalSocket::holdReading()
{
    Impl *impl = m_impl.get();
    net::post(impl->io, [impl] { impl->held = true; });
}

void TerminalSocket::resumeReading()
{
    Impl *impl = m_impl.get();
    net::post(impl->io, [impl] {
        impl->held = false;
        if (!impl->reading)
            impl->read();
    });
}

void TerminalSocket::drop()
{
    Impl *impl = m_impl.get();
    net::post(impl->io, [impl] {
        beast::error_code ignored;
        impl->socket.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
        impl->socket.next_layer().close(ignored);
    });
}

} // namespace brivane::server::testing
