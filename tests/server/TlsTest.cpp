// Both listeners over TLS with a certificate made for the test: HTTPS and a WebSocket over TLS are served
// and verified against that certificate, plain HTTP on the same port gets no answer, and a key that cannot
// be used stops the start with a clear message.
#include "support/HttpClient.h"
#include "support/ServerProcess.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

using namespace brivane::server::testing;
using namespace std::chrono_literals;
namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {

// A throwaway self-signed certificate for localhost and 127.0.0.1.
bool makeCertificate(const std::filesystem::path &dir)
{
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost "
                                "-addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" +
        (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() + "' >/dev/null 2>&1";
    // Any nonzero shell status, including openssl not being installed, counts as failure.
    return std::system(command.c_str()) == 0;
}

// One certificate and one server are made for the whole suite and shared by every test.
class TlsTest : public ::testing::Test
{
protected:
    // The key directory is made first, so it already exists when the server is started with paths
    // inside it.
    static void SetUpTestSuite()
    {
        s_keys = std::make_unique<TempDir>();
        // On failure s_server stays null, and each test then fails in SetUp with a message instead
        // of crashing.
        if (!makeCertificate(s_keys->path()))
            return;
        s_server = ServerProcess::start({"--tls-cert", (s_keys->path() / "cert.pem").string(), "--tls-key",
                                         (s_keys->path() / "key.pem").string()});
    }
    static void TearDownTestSuite()
    {
        // The server is stopped before its key directory is removed, the reverse of setup order.
        s_server.reset();
        s_keys.reset();
    }
    void SetUp() override
    {
        // A failed ASSERT in SetUp skips the test body, so the bodies can dereference s_server
        // without checks.
        ASSERT_NE(s_server, nullptr) << "no server (or no openssl to make a certificate)";
    }

    // A client context that trusts exactly the test's certificate.
    static ssl::context clientContext()
    {
        // Only cert.pem is loaded as a trust anchor and peer verification is required, so a
        // handshake succeeds only against the test's own certificate.
        ssl::context context(ssl::context::tls_client);
        context.load_verify_file((s_keys->path() / "cert.pem").string());
        context.set_verify_mode(ssl::verify_peer);
        return context;
    }

    static void connect(beast::ssl_stream<beast::tcp_stream> &stream, std::uint16_t port)
    {
        // The 10 second deadline covers the connect, the handshake and the later reads on this
        // stream, so a silent server fails the test instead of hanging it.
        beast::get_lowest_layer(stream).expires_after(10s);
        beast::get_lowest_layer(stream).connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        // Both the SNI name and the host name check must be set before the handshake. The check
        // matches "localhost" against the certificate's subject alternative names.
        SSL_set_tlsext_host_name(stream.native_handle(), "localhost");
        stream.set_verify_callback(ssl::host_name_verification("localhost"));
        stream.handshake(ssl::stream_base::client);
    }

    // `endedCleanly`: the server closed the TLS session with its own close message, not by cutting it.
    static http::response<http::string_body> httpsGet(std::uint16_t port, const std::string &target,
                                                      bool *endedCleanly = nullptr)
    {
        net::io_context io;
        ssl::context context = clientContext();
        beast::ssl_stream<beast::tcp_stream> stream(io, context);
        connect(stream, port);
        // Version 11 means HTTP/1.1.
        http::request<http::empty_body> request(http::verb::get, target, 11);
        request.set(http::field::host, "localhost:" + std::to_string(port));
        // Asking the server to close after the response is what lets the extra read below reach
        // the end of the session.
        request.keep_alive(false);
        http::write(stream, request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        if (endedCleanly) {
            char byte;
            beast::error_code ec;
            // One more read after the response: eof means the server sent its TLS close message,
            // while a cut connection gives a different error, so the flag becomes false.
            stream.read_some(net::buffer(&byte, 1), ec);
            *endedCleanly = ec == net::error::eof;
        }
        return response;
    }

    // Inline statics need no out-of-class definition and are shared by all tests in the suite.
    inline static std::unique_ptr<TempDir> s_keys;
    inline static std::unique_ptr<ServerProcess> s_server;
};

TEST_F(TlsTest, bothSitesAnswerOverVerifiedTls)
{
    bool endedCleanly = false;
    const auto health = httpsGet(s_server->apiPort(), "/health", &endedCleanly);
    EXPECT_EQ(health.result_int(), 200);
    EXPECT_TRUE(endedCleanly);
    // Parsing without exceptions yields a discarded value on a bad body, so the comparison fails
    // instead of throwing.
    EXPECT_EQ(nlohmann::json::parse(health.body(), nullptr, false)["code"], "0000");
    EXPECT_EQ(httpsGet(s_server->webPort(), "/").result_int(), 200);
    EXPECT_NE(s_server->log().find("api=https://"), std::string::npos);
}

TEST_F(TlsTest, theTerminalStreamRunsOverTls)
{
    net::io_context io;
    ssl::context context = clientContext();
    // The WebSocket stream sits on the TLS stream. connect() completes the TLS handshake on
    // next_layer before the WebSocket upgrade.
    beast::websocket::stream<beast::ssl_stream<beast::tcp_stream>> socket(io, context);
    connect(socket.next_layer(), s_server->apiPort());
    socket.handshake("localhost:" + std::to_string(s_server->apiPort()), "/ws/terminal?connectionId=c1");
    beast::flat_buffer buffer;
    // The first message is sent by the server unprompted, before any authentication.
    socket.read(buffer);
    EXPECT_EQ(nlohmann::json::parse(beast::buffers_to_string(buffer.data()))["type"], "auth_required");
}

TEST_F(TlsTest, plainHttpOnTheTlsPortIsNotAnswered)
{
    // The bytes go out unencrypted. The test only requires that no health answer shows up within 3
    // seconds.
    RawConnection plain(s_server->apiPort());
    plain.send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(plain.readFor(3s).find("\"0000\""), std::string::npos);
}

TEST_F(TlsTest, aKeyThatCannotBeUsedStopsTheStart)
{
    TempDir data;
    const std::filesystem::path notAKey = data.path() / "not-a-key.pem";
    // The temporary stream writes and closes at the end of this statement, before the server
    // command runs.
    std::ofstream(notAKey) << "not a key\n";
    // A separate data directory and port 0 listeners keep this run apart from the suite's server.
    // The certificate is the good one, so only the key can make the start fail.
    const CommandResult result = runServerCommand(
        {"--data-dir", data.path().string(), "--listen", "127.0.0.1:0", "--web-listen", "127.0.0.1:0",
         "--tls-cert", (s_keys->path() / "cert.pem").string(), "--tls-key", notAKey.string()});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.err.find("private key"), std::string::npos) << result.err;
}

} // namespace
