// The real service against callers who mean harm: a large body without a valid token, a page of another
// site that made its name point at this machine, an oversized frame before the terminal's auth frame, and
// plain HTTP on an address other machines can reach.
#include "support/HttpClient.h"
#include "support/ServerProcess.h"
#include "support/TerminalSocket.h"

#include <gtest/gtest.h>

using namespace brivane::server::testing;
using namespace std::chrono_literals;

namespace {

// One server process serves every test in this suite. Its public URL and web URL supply the host
// names api.example and web.example:3000, which the Host test expects to be accepted besides
// loopback names.
class HostileCallerTest : public ::testing::Test
{
protected:
    // Runs once before the first test. If start returns null, the SetUp assertion stops each test
    // cleanly instead of letting it dereference a null server.
    static void SetUpTestSuite()
    {
        s_server = ServerProcess::start(
            {"--public-url", "https://api.example", "--web-url", "http://web.example:3000"});
    }
    // Destroying the ServerProcess after the last test of the suite ends the shared server.
    static void TearDownTestSuite() { s_server.reset(); }
    void SetUp() override { ASSERT_NE(s_server, nullptr); }

    inline static std::unique_ptr<ServerProcess> s_server;
};

// Content-Length announces 16777216 bytes and nothing follows. The 401 can only arrive if the
// token is checked before the server waits for the body.
TEST_F(HostileCallerTest, anUnauthenticatedSaveIsRefusedBeforeItsBodyIsRead)
{
    // With Expect: 100-continue, the answer must begin with 401 rather than with the interim 100
    // that would invite the client to send the body.
    for (const bool expectContinue : {false, true}) {
        SCOPED_TRACE(expectContinue ? "with 100-continue" : "without");
        RawConnection connection(s_server->apiPort());
        // The largest body the route takes is announced and none of it sent.
        connection.send(std::string("POST /api/v1/ssh/file/save-content HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                    "Authorization: Bearer not-a-token\r\nContent-Type: application/json\r\n"
                                    "Content-Length: 16777216\r\n") +
                        (expectContinue ? "Expect: 100-continue\r\n" : "") + "\r\n");
        // Only what arrives within three seconds is kept. A server that waited for the body would
        // send nothing in that time, and the prefix check would fail.
        const std::string answer = connection.readFor(3s);
        // rfind at position 0 is a prefix test: it yields 0 only when the answer starts with that
        // status line.
        EXPECT_EQ(answer.rfind("HTTP/1.1 401", 0), 0u) << answer.substr(0, 200);
    }
}

TEST_F(HostileCallerTest, onlyLoopbackNamesAndTheConfiguredHostsReachEitherSite)
{
    struct Case
    {
        const char *host;
        bool served;
    };
    for (const Case c : {Case {"127.0.0.1", true}, Case {"localhost:8091", true}, Case {"[::1]:3000", true},
                         Case {"api.example", true}, Case {"web.example:3000", true},
                         Case {"rebound.example:8091", false}, Case {"127.0.0.1.nip.example", false}}) {
        // Each Host value is tried on both listeners: the API on /health and the web site on /.
        for (const auto &[site, port, target] : {std::tuple {"api", s_server->apiPort(), "/health"},
                                                 std::tuple {"web", s_server->webPort(), "/"}}) {
            SCOPED_TRACE(std::string(site) + " with Host " + c.host);
            const HttpReply reply = httpCall(port, HttpCall {"GET", target, {}, {{"Host", c.host}}});
            EXPECT_EQ(reply.status, c.served ? 200 : 421) << reply.body.substr(0, 200);
        }
    }
}

// The socket greets with auth_required before anything is sent. The oversized frame is 24 bytes of
// JSON prefix, 8192 token bytes and 2 closing bytes, 8218 in all. It gets no reply and the socket
// closes.
TEST_F(HostileCallerTest, aTerminalFrameBeforeTheAuthFrameIsSmall)
{
    auto socket = TerminalSocket::open(s_server->apiPort(), "/ws/terminal?connectionId=c1");
    ASSERT_TRUE(socket);
    const auto greeting = socket->next();
    ASSERT_TRUE(greeting && (*greeting)["type"] == "auth_required");
    socket->sendText(R"({"type":"auth","token":")" + std::string(8 * 1024, 'a') + R"("})");
    EXPECT_EQ(socket->next(3s), std::nullopt) << "an oversized first frame is not read";
    EXPECT_TRUE(socket->waitClosed(3s));

    // An auth frame of ordinary size is still read and answered.
    auto small = TerminalSocket::open(s_server->apiPort(), "/ws/terminal?connectionId=c1");
    ASSERT_TRUE(small);
    // Discards the auth_required greeting so the next frame read is the answer to auth.
    small->next();
    small->send({{"type", "auth"}, {"token", std::string(64, 'b')}});
    const auto refusal = small->next();
    ASSERT_TRUE(refusal);
    // The 64-byte token is not valid. An error reply shows the frame was read and checked rather
    // than dropped as too large.
    EXPECT_EQ((*refusal)["type"], "error");
}

// Runs its own process with its own data directory. The web listener stays on loopback, so only
// the API's wildcard address can cause the refusal. Port 0 lets the system choose free ports.
TEST(ExposureTest, plainHttpOnAnAddressOthersCanReachNeedsConsent)
{
    TempDir data;
    const CommandResult refused = runServerCommand(
        {"--data-dir", data.path().string(), "--listen", "0.0.0.0:0", "--web-listen", "127.0.0.1:0"});
    EXPECT_NE(refused.exitCode, 0);
    // The refusal message names both ways out: the consent flag and serving TLS.
    EXPECT_NE(refused.err.find("--insecure-http"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--tls-cert"), std::string::npos) << refused.err;

    // The same wildcard address starts once consent is given, and /health answers.
    auto server = ServerProcess::start({"--listen", "0.0.0.0:0", "--insecure-http"});
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(httpCall(server->apiPort(), HttpCall {"GET", "/health"}).status, 200);
}

} // namespace
