// A listener facing hostile callers: connection caps per address and in all, the header's own deadline
// beside a generous idle time, the token checked before any body is read, the Host a request may name,
// and the client address behind a trusted proxy.
#include "InProcessServer.h"
#include "http/Envelope.h"
#include "support/HttpClient.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace brivane::server;
using namespace brivane::server::testing;
using namespace std::chrono_literals;

namespace {

// target is "METHOD /path". Without keepAlive the request asks the server to close after
// answering, so readFor collects one whole response.
std::string get(const std::string &target, bool keepAlive = false)
{
    return target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + (keepAlive ? "" : "Connection: close\r\n") + "\r\n";
}

// rfind from position 0 only matches at the very start, a prefix test.
bool answered200(const std::string &answer)
{
    return answer.rfind("HTTP/1.1 200", 0) == 0;
}

class ListenerLimitsTest : public ::testing::Test
{
protected:
    // Every handler answers at once, so any refusal these tests see comes from the listener.
    // whoami echoes the client address the server settled on.
    ListenerLimitsTest()
    {
        router.addPublic(HttpMethod::Get, "/ping", [](const HttpRequest &) { return envelopeOk("pong"); });
        router.addPublic(HttpMethod::Get, "/whoami",
                         [](const HttpRequest &request) { return envelopeOk(request.clientAddress); });
        router.addAuthenticated(
            HttpMethod::Post, "/save",
            [](const HttpRequest &, const Caller &) { return envelopeOk("saved"); },
            RouteOptions {.maxBodyBytes = 32 * 1024 * 1024});
        router.addAuthenticatedStream(
            HttpMethod::Post, "/upload",
            [](const HttpRequest &, const Caller &, std::shared_ptr<StreamExchange> exchange) {
                exchange->respond(envelopeOk("taken"));
            },
            RouteOptions {.maxBodyBytes = 64 * 1024 * 1024});
    }

    void start(HttpServerOptions options)
    {
        // Each test starts the server with its own options, after the constructor has added the
        // routes.
        server = std::make_unique<InProcessServer>(router, std::move(options));
        server->start();
    }
    std::uint16_t port() const { return server->port(); }

    OneTokenAuthenticator authenticator;
    // authenticator is declared before router, since members are built in declaration order and
    // the router is given its address.
    Router router {&authenticator};
    std::unique_ptr<InProcessServer> server;
};

TEST_F(ListenerLimitsTest, aFloodFromOneAddressLeavesOtherAddressesServed)
{
    start({.maxConnections = 100, .maxConnectionsPerAddress = 20});
    std::vector<std::unique_ptr<RawConnection>> flood;
    for (int i = 0; i < 20; ++i)
        flood.push_back(std::make_unique<RawConnection>(port(), "127.0.0.1"));
    // The pause lets all 20 be accepted and counted before the 21st arrives.
    std::this_thread::sleep_for(200ms); // all accepted

    RawConnection oneTooMany(port(), "127.0.0.1");
    oneTooMany.send(get("GET /ping"));
    // The 21st connection from the same address is closed without an answer.
    EXPECT_TRUE(oneTooMany.closedWithin(3s));

    // Another loopback address keeps its own count, so it is still served.
    RawConnection other(port(), "127.0.0.2");
    ASSERT_TRUE(other.send(get("GET /ping")));
    EXPECT_TRUE(answered200(other.readFor(3s)));

    // A connection that goes gives its place back.
    flood.pop_back();
    // The pause gives the server time to see the close and free the place.
    std::this_thread::sleep_for(200ms);
    RawConnection again(port(), "127.0.0.1");
    ASSERT_TRUE(again.send(get("GET /ping")));
    EXPECT_TRUE(answered200(again.readFor(3s)));
}

TEST_F(ListenerLimitsTest, theTotalCapHoldsOverAllAddresses)
{
    // Six connections, three from each of two addresses, reach the total of 6 while each stays
    // under its 4. The third address is refused by the total alone.
    start({.maxConnections = 6, .maxConnectionsPerAddress = 4});
    std::vector<std::unique_ptr<RawConnection>> held;
    for (const char *from : {"127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.2", "127.0.0.2", "127.0.0.2"})
        held.push_back(std::make_unique<RawConnection>(port(), from));
    std::this_thread::sleep_for(200ms);
    RawConnection third(port(), "127.0.0.3");
    third.send(get("GET /ping"));
    EXPECT_TRUE(third.closedWithin(3s));
}

TEST_F(ListenerLimitsTest, aHeaderIsDueSoonAfterItsFirstByteWhileKeptAliveConnectionsRest)
{
    // A 1 s header deadline beside a 30 s idle time.
    start({.idleTimeout = 30s, .headerTimeout = 1s});

    // A new connection that starts a request and stalls.
    RawConnection stalled(port());
    stalled.send("GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_TRUE(stalled.closedWithin(6s));
    // Closed well before the 30 s idle time, so the 1 s header deadline is what ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 4s);

    // A kept-alive connection may rest longer than a header may take...
    RawConnection pooled(port());
    pooled.send(get("GET /ping", true));
    EXPECT_TRUE(answered200(pooled.readFor(1s)));
    // 2.5 s at rest is longer than a header may take but far below the idle time, and the
    // connection is still served.
    std::this_thread::sleep_for(2500ms);
    pooled.send(get("GET /ping", true));
    EXPECT_TRUE(answered200(pooled.readFor(2s)));

    // ...but once its next request has begun, the header's deadline runs.
    pooled.send("GET /ping HTTP/1.1\r\n");
    // A request line with no end to its header, sent after the rest.
    EXPECT_TRUE(pooled.closedWithin(4s));
}

TEST_F(ListenerLimitsTest, aRequestWithoutAValidTokenIsRefusedBeforeItsBodyIsRead)
{
    start({});
    struct Case
    {
        const char *route;
        bool expectContinue;
    };
    // Buffered and streamed routes, each with and without Expect: 100-continue. A 100 Continue
    // sent before the token check would invite the body.
    for (const Case c :
         {Case {"/save", false}, Case {"/save", true}, Case {"/upload", false}, Case {"/upload", true}}) {
        SCOPED_TRACE(std::string(c.route) + (c.expectContinue ? " with 100-continue" : ""));
        RawConnection connection(port());
        // 16 MiB announced, none of it sent: only an answer that needs no body can come back.
        connection.send(std::string("POST ") + c.route +
                        " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer stolen\r\n"
                        "Content-Length: 16777216\r\n" +
                        (c.expectContinue ? "Expect: 100-continue\r\n" : "") + "\r\n");
        const std::string answer = connection.readFor(3s);
        // The 401 must come first, not a 100 Continue. It must arrive within 3 s with no body
        // sent, so the token was judged on the headers alone.
        EXPECT_EQ(answer.rfind("HTTP/1.1 401", 0), 0u) << answer.substr(0, 200);
    }
}

TEST_F(ListenerLimitsTest, onlyTheServersOwnHostNamesAreAnswered)
{
    // Host names to match against. The cases show the port is dropped and letter case ignored.
    start({.hostNames = HostNames({"localhost", "127.0.0.1", "[::1]", "api.example"})});
    struct Case
    {
        const char *request;
        bool served;
    };
    // Refused are an unknown name, a name that only starts with an allowed one, one with an @
    // before another name, HTTP/1.0 with no Host, and a WebSocket upgrade naming a foreign host.
    const std::vector<Case> cases {
        {"GET /ping HTTP/1.1\r\nHost: 127.0.0.1:8091\r\nConnection: close\r\n\r\n", true},
        {"GET /ping HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n", true},
        {"GET /ping HTTP/1.1\r\nHost: [::1]:3000\r\nConnection: close\r\n\r\n", true},
        {"GET /ping HTTP/1.1\r\nHost: API.example:443\r\nConnection: close\r\n\r\n", true},
        {"GET /ping HTTP/1.1\r\nHost: rebound.example:8091\r\n\r\n", false},
        {"GET /ping HTTP/1.1\r\nHost: 127.0.0.1.rebound.example\r\n\r\n", false},
        {"GET /ping HTTP/1.1\r\nHost: localhost@rebound.example\r\n\r\n", false},
        {"GET /ping HTTP/1.0\r\n\r\n", false},
        {"GET /ws HTTP/1.1\r\nHost: rebound.example\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
         "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        RawConnection connection(port());
        connection.send(c.request);
        const std::string answer = connection.readFor(2s);
        if (c.served) {
            EXPECT_TRUE(answer.rfind("HTTP/1.1 200", 0) == 0 || answer.rfind("HTTP/1.0 200", 0) == 0)
                << answer;
        } else {
            // A refused Host gets 421 with an envelope carrying a code.
            EXPECT_EQ(answer.rfind("HTTP/1.1 421", 0), 0u) << answer;
            EXPECT_NE(answer.find("\"code\""), std::string::npos);
        }
    }
}

TEST_F(ListenerLimitsTest, theClientAddressComesFromXForwardedForOnlyBehindATrustedProxy)
{
    start({.trustedProxies = TrustedProxies({"127.0.0.1"})});
    struct Case
    {
        const char *from;
        const char *forwardedFor; // "" for none
        const char *client;
    };
    for (const Case c : {
             Case {"127.0.0.1", "", "127.0.0.1"},
             Case {"127.0.0.1", "203.0.113.9", "203.0.113.9"},
             Case {"127.0.0.1", "198.51.100.1, 203.0.113.9, 127.0.0.1", "203.0.113.9"},
             Case {"127.0.0.1", "::ffff:203.0.113.9", "203.0.113.9"},
             Case {"127.0.0.1", "203.0.113.9, not-an-address", "127.0.0.1"},
             Case {"127.0.0.2", "203.0.113.9", "127.0.0.2"},
         }) {
        SCOPED_TRACE(std::string(c.from) + " / " + c.forwardedFor);
        RawConnection connection(port(), c.from);
        std::string request = "GET /whoami HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
        if (*c.forwardedFor)
            request += std::string("X-Forwarded-For: ") + c.forwardedFor + "\r\n";
        connection.send(request + "\r\n");
        const std::string answer = connection.readFor(2s);
        // The body follows the blank line. It is parsed with exceptions off, so an unexpected
        // answer fails the check instead of throwing.
        const auto body = nlohmann::json::parse(answer.substr(answer.find("\r\n\r\n") + 4), nullptr, false);
        EXPECT_EQ(body["data"], c.client) << answer;
    }
}

} // namespace
