// Routes whose body arrives, or whose answer leaves, in pieces: whole bodies in and out (however the client
// splits them, and over TLS), the announced length kept, limits and refusals, a body that stops arriving, an
// answer that falls short, and a connection that stays usable after.
#include "InProcessServer.h"
#include "http/Envelope.h"
#include "support/HttpClient.h"
#include "support/ServerProcess.h"

#include <gtest/gtest.h>

#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cstdlib>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

using namespace brivane::server;
using namespace brivane::server::testing;

namespace {

std::string patterned(std::size_t size)
{
    // Starting from zeros lets the loop write each byte in place; the string is never resized.
    std::string bytes(size, '\0');
    // Each byte depends on its position: i=0 gives 0, i=1 gives 131, i=2 gives 262&0xff=6, and i=7
    // gives 917+1=918&0xff=150. A piece lost, repeated or moved therefore changes the checksum,
    // and the bytes include zeros.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return bytes;
}

// Folds each byte in with an xor and then a multiply, so the result depends on byte order as well
// as content. Empty input returns the starting value unchanged.
std::uint64_t checksum(std::string_view bytes)
{
    std::uint64_t sum = 1469598103934665603ull;
    for (unsigned char c : bytes)
        sum = (sum ^ c) * 1099511628211ull;
    return sum;
}

// Runs each exchange on its own thread, as the file routes do on their workers.
void onWorker(std::shared_ptr<StreamExchange> exchange, std::function<void(StreamExchange &)> work)
{
    // The thread is detached and owns its copy of the shared_ptr, so the exchange lives until the
    // work ends even though the route handler has already returned. Blocking reads and writes then
    // run off the server's own threads.
    std::thread([exchange = std::move(exchange), work = std::move(work)] { work(*exchange); }).detach();
}

// Reads the body in odd pieces and answers its size and checksum.
void countBody(const HttpRequest &, const Caller &caller, std::shared_ptr<StreamExchange> exchange)
{
    // The user id is copied into the lambda because the worker runs after the handler returns,
    // when the Caller reference can no longer be relied on.
    onWorker(exchange, [user = caller.userId](StreamExchange &ex) {
        std::string body;
        // The buffer size matches none of the piece or chunk sizes the tests use, so reads
        // straddle chunk borders and the edges of client writes.
        char buffer[7777];
        for (;;) {
            auto got = ex.readBody(buffer, sizeof buffer);
            // A failed read, such as a chunked body passing the route limit, is turned into the
            // error answer. The worker stops reading at that point and responds once.
            if (!got) {
                ex.respond(failureResponse(got.error()));
                return;
            }
            // A zero count marks the end of the body. It is the only way out of the loop that
            // leads to a success answer.
            if (*got == 0)
                break;
            body.append(buffer, *got);
        }
        // The tests find "size", "sum" and "user" in this envelope's data, either parsed as JSON
        // or by searching the raw text.
        ex.respond(envelopeOk({{"size", body.size()}, {"sum", checksum(body)}, {"user", user}}));
    });
}

// Builds a raw request head with the token the authenticator accepts. Every framing line must end
// in \r\n, and the final \r\n closes the head, so the caller appends the body straight after it.
std::string postHeader(const std::string &target, const std::string &framing)
{
    return "POST " + target + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer good-token\r\n" + framing +
        "\r\n";
}

// Example: a body of "abcdefg" with chunk 3 gives "3\r\nabc\r\n3\r\ndef\r\n1\r\ng\r\n0\r\n\r\n",
// because substr shortens the last piece. A chunk of 3001 is written as "bb9". An empty body gives
// only the closing "0\r\n\r\n".
std::string chunkedEncoding(std::string_view body, std::size_t chunk)
{
    std::string encoded;
    // Large enough for any size_t in hex plus the CRLF and the terminator.
    char size[32];
    for (std::size_t at = 0; at < body.size(); at += chunk) {
        const std::string_view piece = body.substr(at, chunk);
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        encoded.append(size).append(piece).append("\r\n");
    }
    return encoded + "0\r\n\r\n";
}

class StreamedExchangeTest : public ::testing::Test
{
protected:
    // Routes must be added before start so the server sees them from its first request.
    void SetUp() override
    {
        // The 64 MiB limit lets the 20 MiB bodies through. /small's 100 KiB limit is the one the
        // limit tests probe.
        router.addAuthenticatedStream(HttpMethod::Post, "/count", countBody,
                                      RouteOptions {.maxBodyBytes = 64 * 1024 * 1024});
        router.addAuthenticatedStream(HttpMethod::Post, "/small",
                                      [](const HttpRequest &, const Caller &,
                                         std::shared_ptr<StreamExchange> exchange) {
                                          onWorker(exchange, [](StreamExchange &ex) {
                                              char buffer[4096];
                                              for (;;) {
                                                  // The body is drained and thrown away. Only reaching
                                                  // its end or failing matters, and over-limit chunked
                                                  // input surfaces here as a failure.
                                                  auto got = ex.readBody(buffer, sizeof buffer);
                                                  if (!got) {
                                                      ex.respond(failureResponse(got.error()));
                                                      return;
                                                  }
                                                  if (*got == 0)
                                                      break;
                                              }
                                              ex.respond(envelopeOk("read"));
                                          });
                                      },
                                      RouteOptions {.maxBodyBytes = 100 * 1024});
        // Answers ?size bytes of the pattern in pieces of ?piece bytes; ?short announces more than it sends.
        router.addAuthenticatedStream(
            HttpMethod::Get, "/bytes",
            [](const HttpRequest &request, const Caller &, std::shared_ptr<StreamExchange> exchange) {
                // A missing size means an empty answer. A missing piece means 65536-byte writes.
                const std::size_t size = std::stoul(request.query("size").value_or("0"));
                const std::size_t piece = std::stoul(request.query("piece").value_or("65536"));
                const bool falsePromise = request.query("short").has_value();
                onWorker(exchange, [size, piece, falsePromise](StreamExchange &ex) {
                    const std::string bytes = patterned(size);
                    HttpResponse head;
                    head.contentType = "application/octet-stream";
                    // With ?short the head announces size+1000 (6000 for size 5000) but only size
                    // bytes follow. A false return means the head could not go out, so nothing
                    // more is written.
                    if (!ex.beginBody(head, falsePromise ? size + 1000 : size))
                        return;
                    // Example: 3145733 bytes in pieces of 1000 take 3146 writes, the last of 733
                    // bytes. Size 0 skips the loop and goes straight to endBody.
                    for (std::size_t at = 0; at < size; at += piece) {
                        if (!ex.writeBody(std::string_view(bytes).substr(at, piece)))
                            return;
                    }
                    // Reached even with a false promise; the short-answer test then expects the
                    // connection to end rather than the answer to look complete.
                    ex.endBody();
                });
            });
        router.addAuthenticatedStream(HttpMethod::Get, "/abandon",
                                      [](const HttpRequest &, const Caller &,
                                         std::shared_ptr<StreamExchange> exchange) {
                                          // The worker drops the exchange without answering, so
                                          // the last reference is released on that thread. The
                                          // client then sees no status at all.
                                          onWorker(exchange, [](StreamExchange &) {});
                                      });
        server.start();
    }

    // Every call carries the accepted bearer token; noTokenNoHandler calls httpCall directly to
    // leave it out.
    HttpReply call(const std::string &method, const std::string &target, std::string body = {},
                   bool chunked = false)
    {
        return httpCall(server.port(), HttpCall {method, target, std::move(body),
                                                 {{"Authorization", "Bearer good-token"}}, chunked});
    }

    // Members are built in declaration order, so the authenticator and router exist before the
    // server, which is given the router.
    OneTokenAuthenticator authenticator;
    Router router {&authenticator};
    InProcessServer server {router};
};

TEST_F(StreamedExchangeTest, aLargeBodyArrivesWholeAndInOrder)
{
    // 20 MiB plus 13 bytes is not a multiple of the worker's read size, and it is sent once with a
    // length and once chunked.
    const std::string body = patterned(20 * 1024 * 1024 + 13);
    for (const bool chunked : {false, true}) {
        const HttpReply reply = call("POST", "/count", body, chunked);
        ASSERT_EQ(reply.status, 200) << reply.body;
        const auto data = reply.json()["data"];
        EXPECT_EQ(data["size"], body.size());
        EXPECT_EQ(data["sum"], checksum(body));
        EXPECT_EQ(data["user"], "user-1");
    }
    // With no body the worker's first read returns 0 and the answer reports size 0.
    const HttpReply empty = call("POST", "/count");
    EXPECT_EQ(empty.json()["data"]["size"], 0);
}

TEST_F(StreamedExchangeTest, anAnswerGoesOutWholeWithItsLength)
{
    struct Case
    {
        std::size_t size;
        std::size_t piece;
    };
    // Cases: an empty answer, a single byte, a piece size that leaves a 733-byte remainder, and
    // pieces far larger than the default (9 MiB in 32 writes).
    for (const Case c : {Case {0, 10}, Case {1, 1}, Case {3 * 1024 * 1024 + 5, 1000}, Case {9 * 1024 * 1024, 300000}}) {
        const HttpReply reply = call("GET", "/bytes?size=" + std::to_string(c.size) +
                                                "&piece=" + std::to_string(c.piece));
        ASSERT_EQ(reply.status, 200) << c.size;
        // The header must carry exactly the length passed to beginBody, including "0" for the
        // empty case.
        EXPECT_EQ(reply.header("content-length"), std::to_string(c.size));
        EXPECT_EQ(reply.header("content-type"), "application/octet-stream");
        // EXPECT_TRUE on the comparison keeps a mismatch from printing megabytes of both strings.
        EXPECT_TRUE(reply.body == patterned(c.size)) << c.size;
    }
}

TEST_F(StreamedExchangeTest, anAnswerThatFallsShortEndsTheConnectionInsteadOfLookingComplete)
{
    // The client reads until the connection ends, so it gets the announced 6000 and only the 5000
    // bytes that were sent.
    const HttpReply reply = call("GET", "/bytes?size=5000&short=1");
    EXPECT_EQ(reply.header("content-length"), "6000");
    EXPECT_EQ(reply.body.size(), 5000u); // and then the connection ended
}

TEST_F(StreamedExchangeTest, anExchangeDroppedWithoutAnswerClosesTheConnection)
{
    // A status of 0 means no answer was read before the connection closed.
    EXPECT_EQ(call("GET", "/abandon").status, 0);
}

TEST_F(StreamedExchangeTest, aBodyBeyondTheRouteLimitIsRefused)
{
    // Announced: refused before the handler runs. Chunked: refused while it arrives.
    EXPECT_EQ(call("POST", "/small", std::string(200 * 1024, 'x')).status, 413);
    // Chunked input has no length up front, so the refusal comes from the failed read in the
    // worker, with its error code in the body.
    const HttpReply chunked = call("POST", "/small", std::string(200 * 1024, 'x'), true);
    EXPECT_EQ(chunked.status, 413);
    EXPECT_EQ(chunked.json()["code"], "PAYLOAD_TOO_LARGE");
    // The same route still takes a body under the limit.
    EXPECT_EQ(call("POST", "/small", std::string(1000, 'x')).status, 200);
}

TEST_F(StreamedExchangeTest, noTokenNoHandler)
{
    // No Authorization header, so the request is refused before the handler starts any worker.
    const HttpReply reply = httpCall(server.port(), HttpCall {"GET", "/bytes?size=10", {}, {}, false});
    EXPECT_EQ(reply.status, 401);
    // The error code is the status written as a string.
    EXPECT_EQ(reply.json()["code"], "401");
}

TEST_F(StreamedExchangeTest, theConnectionServesTheNextRequestAfterAStreamedOne)
{
    // Both requests go out in one write, so they are pipelined. The second asks to close, which
    // lets readUntilClosed return after both answers.
    RawConnection connection(server.port());
    ASSERT_TRUE(connection.send("GET /bytes?size=5 HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer good-token\r\n\r\n"
                                "POST /count HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer good-token\r\n"
                                "Content-Length: 3\r\nConnection: close\r\n\r\nabc"));
    const std::string answers = connection.readUntilClosed();
    EXPECT_NE(answers.find("Content-Length: 5\r\n"), std::string::npos) << answers;
    // The first body is followed directly by the second status line, which shows the streamed
    // answer wrote exactly 5 bytes and nothing after them.
    EXPECT_NE(answers.find(patterned(5) + "HTTP/1.1 200"), std::string::npos);
    EXPECT_NE(answers.find("\"size\":3"), std::string::npos) << answers;
}

TEST_F(StreamedExchangeTest, aBodyArrivesWholeHoweverTheClientSplitsIt)
{
    // Pieces that cut through chunk headers and the header/body border, and a body longer than what the
    // server reads at a time.
    const std::string body = patterned(1536 * 1024 + 5);
    // Sends cycle through these sizes: 1 and 13 cut the head and chunk-size lines mid-token, and
    // 100000 and 400000 exceed what the server reads at a time.
    const std::vector<std::size_t> pieces {1, 13, 100000, 777, 400000};
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "with length");
        const std::string framing = chunked ? "Transfer-Encoding: chunked\r\nConnection: close\r\n"
                                            : "Content-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n";
        // 3001-byte chunks line up with neither the client pieces nor the worker's 7777-byte
        // reads.
        const std::string bytes =
            postHeader("/count", framing) + (chunked ? chunkedEncoding(body, 3001) : body);
        RawConnection connection(server.port());
        // The send and the advance use the same index i, because i++ happens only in the
        // increment, after the send. The 20 ms pause makes each piece likely to arrive as its own
        // read.
        for (std::size_t at = 0, i = 0; at < bytes.size(); at += pieces[i++ % pieces.size()]) {
            ASSERT_TRUE(connection.send(bytes.substr(at, pieces[i % pieces.size()])));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const std::string answer = connection.readUntilClosed();
        EXPECT_NE(answer.find("\"size\":" + std::to_string(body.size())), std::string::npos) << answer;
        EXPECT_NE(answer.find("\"sum\":" + std::to_string(checksum(body))), std::string::npos) << answer;
    }
}

TEST_F(StreamedExchangeTest, aBodyOfAnnouncedLengthLeavesTheNextRequestAlone)
{
    RawConnection connection(server.port());
    // The first body is exactly 5 bytes. A server that read past the announced length would take
    // "POST" of the second head as body.
    ASSERT_TRUE(connection.send(postHeader("/count", "Content-Length: 5\r\n") + "hello" +
                                postHeader("/count", "Content-Length: 3\r\nConnection: close\r\n") + "abc"));
    const std::string answers = connection.readUntilClosed();
    const std::size_t first = answers.find("\"size\":5");
    EXPECT_NE(first, std::string::npos) << answers;
    // Searching from the first match also checks that the answers come in request order.
    EXPECT_NE(answers.find("\"size\":3", first), std::string::npos) << answers;
}

TEST_F(StreamedExchangeTest, aBodyAtTheLimitIsTakenAndOneByteMoreIsRefused)
{
    const std::size_t limit = 100 * 1024;
    struct Case
    {
        std::size_t size;
        bool chunked;
        int status;
    };
    // 102400 bytes must pass and 102401 must fail, both with a length (refused up front) and
    // chunked (refused while arriving).
    for (const Case c : {Case {limit, false, 200}, Case {limit, true, 200}, Case {limit + 1, false, 413},
                         Case {limit + 1, true, 413}}) {
        SCOPED_TRACE(std::to_string(c.size) + (c.chunked ? " chunked" : ""));
        EXPECT_EQ(call("POST", "/small", std::string(c.size, 'x'), c.chunked).status, c.status);
    }
}

// The request time-out counts the quiet time of a body, not its whole length; a kept-alive connection's next
// body is held to the same (the deadline of its header must not carry over into it).
TEST(StreamedBodyTimeTest, aSlowButSteadyBodyIsTakenAndAStalledOneIsCut)
{
    OneTokenAuthenticator authenticator;
    Router router(&authenticator);
    // Bodies here are 10000 bytes, so no route limit is set.
    router.addAuthenticatedStream(HttpMethod::Post, "/count", countBody);
    // One second for the head and one for the request, far less than the three seconds each body
    // takes to arrive.
    InProcessServer server(router, HttpServerOptions {.headerTimeout = std::chrono::seconds(1),
                                                      .requestTimeout = std::chrono::seconds(1)});
    server.start();
    const std::string header = postHeader("/count", "Content-Length: 10000\r\n");
    const std::string lastHeader = postHeader("/count", "Content-Length: 10000\r\nConnection: close\r\n");

    RawConnection steady(server.port());
    for (const bool last : {false, true}) {
        ASSERT_TRUE(steady.send(last ? lastHeader : header));
        // 300 ms gaps stay under the one-second timeout while the whole body takes 3 s, so only a
        // quiet-time deadline lets it through.
        for (int i = 0; i < 10; ++i) { // 3 s each
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ASSERT_TRUE(steady.send(std::string(1000, 's')));
        }
    }
    const std::string answers = steady.readUntilClosed();
    const std::size_t first = answers.find("\"size\":10000");
    EXPECT_NE(first, std::string::npos) << answers;
    // Searching from first+1 requires a second, separate answer for the kept-alive connection's
    // body.
    EXPECT_NE(answers.find("\"size\":10000", first + 1), std::string::npos) << answers;

    RawConnection stalled(server.port());
    // 1000 of the announced 10000 bytes, then silence, so the server must close within the
    // time-out plus some margin.
    ASSERT_TRUE(stalled.send(header + std::string(1000, 's')));
    EXPECT_TRUE(stalled.closedWithin(std::chrono::seconds(4)));
}

TEST(StreamedBodyPauseTest, theWorkerGetsWhatArrivedWhileTheClientPauses)
{
    // Less than the server reads at a time, then nothing: the worker must not have to wait for the rest.
    const std::string part = patterned(300001);
    OneTokenAuthenticator authenticator;
    Router router(&authenticator);
    auto got = std::make_shared<std::promise<std::string>>();
    // Reads into successive offsets of a buffer sized to exactly what will arrive, so the loop
    // ends once it has everything that was sent.
    const auto readPart = [got, want = part.size()](const HttpRequest &, const Caller &,
                                                    std::shared_ptr<StreamExchange> exchange) {
        onWorker(exchange, [got, want](StreamExchange &ex) {
            std::string body(want, '\0');
            std::size_t filled = 0;
            while (filled < want) {
                auto count = ex.readBody(body.data() + filled, want - filled);
                // A failure or the end of the body also stops the loop, and the resize keeps
                // whatever arrived.
                if (!count || *count == 0)
                    break;
                filled += *count;
            }
            body.resize(filled);
            // Set exactly once from the worker; the test waits up to 5 s on the future.
            got->set_value(body);
        });
    };
    router.addAuthenticatedStream(HttpMethod::Post, "/part", readPart,
                                  RouteOptions {.maxBodyBytes = 64 * 1024 * 1024});
    InProcessServer server(router);
    server.start();
    RawConnection connection(server.port());
    ASSERT_TRUE(connection.send(postHeader("/part", "Content-Length: 4000000\r\n") + part));
    auto arrived = got->get_future();
    ASSERT_EQ(arrived.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(arrived.get() == part);
}

// Over TLS the body is read through the TLS layer rather than from the socket.
TEST(StreamedBodyTlsTest, aBodyArrivesWholeOverTls)
{
    namespace beast = boost::beast;
    namespace http = beast::http;
    namespace net = boost::asio;
    TempDir keys;
    // Makes a self-signed certificate and key in the temp dir with the openssl command, discarding
    // its output.
    const std::string makeCertificate =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -keyout '" +
        (keys.path() / "key.pem").string() + "' -out '" + (keys.path() / "cert.pem").string() +
        "' >/dev/null 2>&1";
    // std::system returns non-zero when openssl is missing or fails, which stops the test here.
    ASSERT_EQ(std::system(makeCertificate.c_str()), 0) << "no openssl to make a certificate";
    OneTokenAuthenticator authenticator;
    Router router(&authenticator);
    router.addAuthenticatedStream(HttpMethod::Post, "/count", countBody,
                                  RouteOptions {.maxBodyBytes = 64 * 1024 * 1024});
    HttpServer server;
    ASSERT_TRUE(server.enableTls(keys.path() / "cert.pem", keys.path() / "key.pem").ok());
    // Port 0 lets the system pick a free port, reported back in bound->port.
    auto bound = server.listen("test", "127.0.0.1", 0, router);
    ASSERT_TRUE(bound.ok());
    // run blocks until stop, so it runs on its own thread and is joined only after stop.
    std::thread serving([&] { server.run(); });

    const std::string body = patterned(3 * 1024 * 1024 + 7);
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "with length");
        net::io_context io;
        net::ssl::context context(net::ssl::context::tls_client);
        beast::ssl_stream<beast::tcp_stream> stream(io, context);
        // Expiry on the TCP layer bounds connect, handshake, write and read, so a hung server
        // fails the test instead of blocking it.
        beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(20));
        beast::get_lowest_layer(stream).connect(
            net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), bound->port));
        stream.handshake(net::ssl::stream_base::client);
        // 11 is Beast's encoding of HTTP/1.1.
        http::request<http::string_body> request(http::verb::post, "/count", 11);
        request.set(http::field::host, "x");
        request.set(http::field::authorization, "Bearer good-token");
        request.body() = body;
        // chunked(true) frames the body with Transfer-Encoding, while prepare_payload sets
        // Content-Length from the body.
        if (chunked)
            request.chunked(true);
        else
            request.prepare_payload();
        http::write(stream, request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        const auto data = nlohmann::json::parse(response.body(), nullptr, false)["data"];
        EXPECT_EQ(data["size"], body.size()) << response.body();
        EXPECT_EQ(data["sum"], checksum(body));
    }
    server.stop();
    serving.join();
}

TEST(StreamedExchangeShutdownTest, aWorkerWaitingForABodyIsReleasedWhenTheServerStops)
{
    OneTokenAuthenticator authenticator;
    Router router(&authenticator);
    // Carries the failure the worker saw and when it saw it, so the test can check both the code
    // and the delay.
    std::promise<std::pair<Failure, std::chrono::steady_clock::time_point>> released;
    router.addAuthenticatedStream(HttpMethod::Post, "/wait",
                                  [&](const HttpRequest &, const Caller &, std::shared_ptr<StreamExchange> exchange) {
                                      // The worker captures by reference; the test blocks on the
                                      // future before these locals go away.
                                      onWorker(exchange, [&](StreamExchange &ex) {
                                          // The loop leaves only through a failed read; data that
                                          // does arrive is discarded.
                                          char buffer[100];
                                          for (;;) {
                                              auto got = ex.readBody(buffer, sizeof buffer);
                                              if (!got) {
                                                  released.set_value({got.error(), std::chrono::steady_clock::now()});
                                                  return;
                                              }
                                          }
                                      });
                                  });
    // A one-second grace period for open exchanges during stop.
    InProcessServer server(router, HttpServerOptions {.shutdownGrace = std::chrono::seconds(1)});
    server.start();
    RawConnection connection(server.port());
    // Announces 1000 bytes and sends 13, so the worker blocks waiting for the rest.
    ASSERT_TRUE(connection.send("POST /wait HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer good-token\r\n"
                                "Content-Length: 1000\r\n\r\nonly a little"));
    // Gives the worker time to be blocked in readBody before stop begins.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto stopped = std::chrono::steady_clock::now();
    server.stop();
    auto outcome = released.get_future();
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto [failure, when] = outcome.get();
    EXPECT_EQ(failure.code, "SERVER_STOPPING");
    // Measured from just before stop, so it also covers the grace period.
    EXPECT_LT(when - stopped, std::chrono::seconds(5)); // long before the worker's own stall limit
}

// Answers of unknown length: each line leaves when it is written, an answer that keeps writing outlives the
// request time-out, and the handler learns when the client goes away while it is quiet.
class ChunkedAnswerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        router.addAuthenticatedStream(HttpMethod::Post, "/lines",
                                      [](const HttpRequest &, const Caller &, std::shared_ptr<StreamExchange> exchange) {
                                          onWorker(exchange, [](StreamExchange &ex) {
                                              // Starts an answer of unknown length. False means it
                                              // could not start, so no lines are written.
                                              if (!ex.beginChunkedBody(HttpResponse {200, "application/x-ndjson"}))
                                                  return;
                                              // Four 700 ms pauses make the answer last about 2.8
                                              // s, longer than the 2 s request time-out.
                                              for (int i = 0; i < 5; ++i) {
                                                  if (i > 0)
                                                      std::this_thread::sleep_for(std::chrono::milliseconds(700));
                                                  // A false return means the client is gone, so the
                                                  // worker stops without ending the body.
                                                  if (!ex.writeBody("{\"line\":" + std::to_string(i) + "}\n"))
                                                      return;
                                              }
                                              ex.endBody();
                                          });
                                      });
        // The worker outlives the test by a moment: it shares the signal instead of reaching into the fixture.
        router.addAuthenticatedStream(
            HttpMethod::Post, "/quiet",
            [gone = gone](const HttpRequest &, const Caller &, std::shared_ptr<StreamExchange> exchange) {
                // Captures the shared_ptr by value so the worker keeps Signal alive after the
                // fixture is destroyed.
                onWorker(exchange, [gone](StreamExchange &ex) {
                    // Registered before anything is written, so a hang-up is reported while the
                    // worker is idle and not writing.
                    ex.onClientGone([gone] { gone->told.set_value(); });
                    (void)ex.beginChunkedBody(HttpResponse {200, "application/x-ndjson"});
                    (void)ex.writeBody("{\"started\":true}\n");
                    // Nothing more: only the hang-up watch can tell.
                    gone->seen.wait_for(std::chrono::seconds(10));
                });
            });
        server.start();
    }

    // Content-Length 0 means the head alone is a complete request.
    std::string request(const std::string &path)
    {
        return "POST " + path + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer good-token\r\nContent-Length: 0\r\n\r\n";
    }

    OneTokenAuthenticator authenticator;
    Router router {&authenticator};
    // A request time-out shorter than the answer, so that only the writes keep it going.
    InProcessServer server {router, HttpServerOptions {.idleTimeout = std::chrono::seconds(1),
                                                       .requestTimeout = std::chrono::seconds(2)}};
    // told is declared before seen, so its future exists when seen is initialised from it. The
    // promise may be set only once.
    struct Signal
    {
        std::promise<void> told;
        std::shared_future<void> seen = told.get_future().share();
    };
    // Shared so the route's copy and the test's copy refer to the same promise.
    std::shared_ptr<Signal> gone = std::make_shared<Signal>();
};

TEST_F(ChunkedAnswerTest, eachLineLeavesAtOnceAndALiveAnswerOutlivesTheRequestTimeOut)
{
    RawConnection connection(server.port());
    ASSERT_TRUE(connection.send(request("/lines")));
    const std::string first = connection.readFor(std::chrono::milliseconds(400));
    EXPECT_NE(first.find("Transfer-Encoding: chunked"), std::string::npos) << first;
    EXPECT_NE(first.find("{\"line\":0}\n"), std::string::npos) << first;
    EXPECT_EQ(first.find("{\"line\":1}"), std::string::npos);
    const std::string rest = connection.readUntilClosed();
    EXPECT_NE(rest.find("{\"line\":4}\n"), std::string::npos) << rest;
    // The zero-size chunk shows endBody finished the answer instead of the time-out cutting it.
    EXPECT_NE(rest.find("\r\n0\r\n\r\n"), std::string::npos) << rest; // the last chunk: a complete answer
}

TEST_F(ChunkedAnswerTest, theHandlerLearnsThatTheClientWentAway)
{
    {
        // The block's end destroys the connection, which is the hang-up the worker must be told
        // about.
        RawConnection connection(server.port());
        ASSERT_TRUE(connection.send(request("/quiet")));
        EXPECT_NE(connection.readFor(std::chrono::milliseconds(500)).find("started"), std::string::npos);
    }
    // Allows three seconds for the server to notice the closed socket and run the onClientGone
    // callback.
    EXPECT_EQ(gone->seen.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    // The worker lets go of its exchange right after; the server must still be there when it does.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

} // namespace
