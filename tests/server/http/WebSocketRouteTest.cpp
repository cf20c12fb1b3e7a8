// WebSocket routes: the upgrade, messages both ways in order, closing from either side, a plain request on
// the address, and sockets that the server's shutdown closes.
#include "InProcessServer.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/HttpClient.h"

using namespace brivane::server;
using namespace brivane::server::testing;
namespace beast = boost::beast;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// A blocking WebSocket client on its own io_context. m_io is declared first because m_socket is
// constructed from it.
class Client
{
public:
    explicit Client(std::uint16_t port, const std::string &target = "/ws?x=1") : m_socket(m_io)
    {
        // Connects to loopback and performs the upgrade for the target; a failure throws and ends
        // the test.
        beast::get_lowest_layer(m_socket).connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        m_socket.handshake("127.0.0.1", target);
    }
    void send(const std::string &text) { m_socket.write(net::buffer(text)); }
    // The next message, or "" once the server closed.
    std::string next()
    {
        beast::flat_buffer buffer;
        beast::error_code ec;
        // The error code is set both when a close frame arrives and on a broken connection, and
        // both give "".
        m_socket.read(buffer, ec);
        if (ec)
            return {};
        return beast::buffers_to_string(buffer.data());
    }
    // Sends a normal close; errors are ignored, for example when the socket is already closed.
    void closeNow()
    {
        beast::error_code ignored;
        m_socket.close(beast::websocket::close_code::normal, ignored);
    }

private:
    net::io_context m_io;
    beast::websocket::stream<tcp::socket> m_socket;
};

// Checks up to 500 times, 10 ms apart, about five seconds in all, then once more before giving up.
bool eventually(const std::function<bool()> &condition)
{
    for (int i = 0; i < 500; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

class WebSocketRouteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Greets with the query, echoes each message, closes on "bye", and counts the sockets it saw end.
        router.addWebSocket(
            "/ws",
            [this](const HttpRequest &request, std::shared_ptr<WebSocketConnection> socket) {
                // Sent before start, so the greeting is always the client's first message.
                socket->send("hello " + request.query("x").value_or("?"));
                // Sent messages are queued, so "goodbye" goes out before the close, and the
                // flood's 200 messages of 64 KiB (12.5 MiB) queue without waiting. Counters are
                // bumped from server threads. Incoming messages may be up to 1 MiB, which fits the
                // 900 KiB test message.
                socket->start({.onMessage =
                                   [this, socket](std::string text) {
                                       if (text == "bye") {
                                           socket->send("goodbye");
                                           socket->close();
                                           return;
                                       }
                                       if (text == "flood") {
                                           for (int i = 0; i < 200; ++i)
                                               socket->send(std::string(64 * 1024, 'f'));
                                           return;
                                       }
                                       socket->send("echo:" + text);
                                   },
                               .onDrained = [this] { ++drained; },
                               .onClosed = [this] { ++closed; }});
            },
            RouteOptions {.maxBodyBytes = 1024 * 1024});
        server.start();
    }

    // Built without an authenticator, so the WebSocket route is reached without a token.
    Router router;
    // Atomic because the callbacks run on server threads while the test reads the counters.
    std::atomic<int> closed {0};
    std::atomic<int> drained {0};
    // Declared last so it is built after the router and counters it uses.
    InProcessServer server {router};
};

TEST_F(WebSocketRouteTest, messagesGoBothWaysInOrder)
{
    Client client(server.port(), "/ws?x=world");
    EXPECT_EQ(client.next(), "hello world");
    // All 100 are written before any reply is read, so the order check covers queued messages.
    for (int i = 0; i < 100; ++i)
        client.send(std::to_string(i));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(client.next(), "echo:" + std::to_string(i));
    const std::string large(900 * 1024, 'l');
    client.send(large);
    EXPECT_EQ(client.next(), "echo:" + large);
    // After a reply of about 900 KiB has been written, the drained callback has fired at least
    // once.
    EXPECT_GT(drained.load(), 0);
}

TEST_F(WebSocketRouteTest, manyQueuedMessagesAllArrive)
{
    Client client(server.port());
    // Reads and discards the greeting so later reads see only replies.
    client.next();
    client.send("flood");
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(client.next().size(), 64u * 1024) << i;
}

TEST_F(WebSocketRouteTest, eitherSideMayClose)
{
    {
        Client client(server.port());
        client.next();
        client.send("bye");
        EXPECT_EQ(client.next(), "goodbye"); // written before the close
        // After the server's close, next returns "".
        EXPECT_EQ(client.next(), "");
    }
    // Polls because onClosed runs on a server thread after the client has already seen the close.
    EXPECT_TRUE(eventually([&] { return closed == 1; }));
    {
        Client client(server.port());
        client.next();
        // This time the client closes, and the server must still run onClosed.
        client.closeNow();
    }
    EXPECT_TRUE(eventually([&] { return closed == 2; }));
}

TEST_F(WebSocketRouteTest, aPlainRequestIsToldToUpgrade)
{
    const HttpReply reply = httpCall(server.port(), HttpCall {"GET", "/ws"});
    // 426 plus an Upgrade header tells a plain client this address only speaks WebSocket.
    EXPECT_EQ(reply.status, 426);
    EXPECT_EQ(reply.header("upgrade"), "websocket");
}

TEST_F(WebSocketRouteTest, shutdownClosesOpenSockets)
{
    Client client(server.port());
    client.next();
    std::string afterStop = "unread";
    // The reader is started before stop so the client is already blocked reading when the server's
    // close frame arrives.
    std::thread reader([&] { afterStop = client.next(); }); // answers the server's close frame
    server.stop(); // returns only once every connection is gone
    reader.join();
    EXPECT_EQ(afterStop, "");
    // onClosed ran exactly once for the one socket that was open.
    EXPECT_EQ(closed.load(), 1);
}

} // namespace
