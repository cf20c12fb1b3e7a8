// Beast's synchronous HTTP client for the tests.
#include "HttpClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <chrono>

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace brivane::server::testing {

namespace {

// One 15 s limit is re-armed before each connect, write and read, so it bounds each step rather
// than the whole call.
constexpr std::chrono::seconds Timeout {15};

} // namespace

// This is a linear search over the stored lower-case names, so for a repeated header such as
// set-cookie it gives only the first value.
std::string HttpReply::header(const std::string &lowerCaseName) const
{
    for (const auto &[name, value] : headers) {
        if (name == lowerCaseName)
            return value;
    }
    return {};
}

nlohmann::json HttpReply::json() const
{
    // With allow_exceptions set to false, parse gives a discarded value instead of throwing when
    // the body is not JSON.
    return nlohmann::json::parse(body, nullptr, false);
}

HttpReply httpCall(std::uint16_t port, const HttpCall &call)
{
    net::io_context ioc;
    beast::tcp_stream stream(ioc);
    beast::error_code ec;
    stream.expires_after(Timeout);
    // Binding to the chosen loopback address with port 0 before connecting makes the server see
    // that address as the client. A failure in parsing the address, opening the socket or binding
    // it gives an empty reply with status 0.
    if (!call.fromAddress.empty()) {
        const auto from = net::ip::make_address(call.fromAddress, ec);
        if (!ec)
            stream.socket().open(tcp::v4(), ec);
        if (!ec)
            stream.socket().bind(tcp::endpoint(from, 0), ec);
        if (ec)
            return {};
    }
    stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port), ec);
    if (ec)
        return {};

    // 11 is Beast's number for HTTP/1.1.
    http::request<http::string_body> request(http::string_to_verb(call.method), call.target, 11);
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    for (const auto &[name, value] : call.headers) {
        if (beast::iequals(name, "host"))
            request.set(http::field::host, value); // a test that names another host replaces ours
        else
            request.insert(name, value);
    }
    request.body() = call.body;
    // A chunked body gets Transfer-Encoding. Otherwise prepare_payload sets Content-Length, even
    // for an empty POST or PUT body (Content-Length: 0), while a GET with no body gets neither
    // header.
    if (call.chunked)
        request.chunked(true);
    else if (!call.body.empty() || call.method == "POST" || call.method == "PUT")
        request.prepare_payload();
    // Connection: close makes the server end the connection after its answer, so every call stands
    // on its own connection.
    request.keep_alive(false);

    stream.expires_after(Timeout);
    http::write(stream, request, ec);
    // A server may answer before it has read the whole body (413); read its answer either way.
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // This raises the parser's body limit to 64 MiB (64 * 1024 * 1024 bytes) so that large bodies
    // are not cut off by the limit.
    parser.body_limit(64 * 1024 * 1024);
    stream.expires_after(Timeout);
    http::read(stream, buffer, parser, ec);
    // An error after the header is complete still yields a reply with the status, the headers and
    // whatever body was parsed; only a failure before the header gives status 0.
    if (ec && !parser.is_header_done())
        return {};

    HttpReply reply;
    const auto &response = parser.get();
    reply.status = static_cast<int>(response.result_int());
    for (const auto &field : response) {
        std::string name(field.name_string().data(), field.name_string().size());
        // Names are lower-cased here so that header() and callers can compare them exactly.
        for (char &c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        reply.headers.emplace_back(std::move(name), std::string(field.value().data(), field.value().size()));
    }
    reply.body = response.body();
    return reply;
}

// The io_context and the stream live together behind a pointer, which keeps Beast types out of the
// header; the stream is declared after ioc so it is built from it and destroyed before it.
struct RawConnection::Impl
{
    net::io_context ioc;
    beast::tcp_stream stream {ioc};
    bool closed = false;
};

RawConnection::RawConnection(std::uint16_t port, const std::string &fromAddress)
    : m_impl(std::make_unique<Impl>())
{
    beast::error_code ec;
    // As in httpCall, binding before connect chooses the client address that the server sees.
    if (!fromAddress.empty()) {
        m_impl->stream.socket().open(tcp::v4(), ec);
        m_impl->stream.socket().bind(tcp::endpoint(net::ip::make_address(fromAddress), 0), ec);
    }
    m_impl->stream.expires_after(Timeout);
    m_impl->stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port), ec);
}

RawConnection::~RawConnection() = default;

bool RawConnection::send(const std::string &bytes)
{
    beast::error_code ec;
    m_impl->stream.expires_after(Timeout);
    net::write(m_impl->stream, net::buffer(bytes), ec);
    return !ec;
}

std::string RawConnection::readUntilClosed()
{
    std::string answer;
    char chunk[4096];
    beast::error_code ec;
    while (!ec) {
        m_impl->stream.expires_after(Timeout);
        // read_some returns as soon as any bytes arrive. The loop ends on the first error, which
        // is end-of-file when the server closes or a time-out after 15 s of silence, and bytes
        // from that last call are still appended.
        const std::size_t read = m_impl->stream.read_some(net::buffer(chunk), ec);
        answer.append(chunk, read);
    }
    return answer;
}

std::string RawConnection::readFor(std::chrono::milliseconds wait)
{
    // Beast's time-outs bind asynchronous reads only, so this one runs on the io_context for a while.
    std::string answer;
    char chunk[4096];
    const auto deadline = std::chrono::steady_clock::now() + wait;
    tcp::socket &socket = m_impl->stream.socket();
    for (;;) {
        beast::error_code ec;
        std::size_t read = 0;
        bool done = false;
        // The handler writes into this frame's locals, so it must have run before the function
        // returns.
        socket.async_read_some(net::buffer(chunk), [&](beast::error_code error, std::size_t bytes) {
            ec = error;
            read = bytes;
            done = true;
        });
        // restart is needed because run_until leaves the context stopped after earlier runs. Every
        // round uses the same deadline, so all the reads together last at most `wait`.
        m_impl->ioc.restart();
        m_impl->ioc.run_until(deadline);
        if (!done) {
            // At the deadline the pending read is cancelled and the context is run until empty, so
            // its handler fires while chunk and the locals still exist.
            socket.cancel();
            m_impl->ioc.restart();
            m_impl->ioc.run();
            answer.append(chunk, read);
            m_impl->closed = false;
            return answer;
        }
        answer.append(chunk, read);
        // Any error, end-of-file included, is recorded as a closed connection.
        if (ec) {
            m_impl->closed = true;
            return answer;
        }
    }
}

bool RawConnection::closed() const
{
    return m_impl->closed;
}

bool RawConnection::closedWithin(std::chrono::milliseconds wait)
{
    // The bytes that were read are dropped; only the closed flag set by readFor is reported.
    readFor(wait);
    return m_impl->closed;
}

std::string rawExchange(std::uint16_t port, const std::string &bytes)
{
    RawConnection connection(port);
    connection.send(bytes);
    // The call returns once the server closes the connection or stays silent for 15 s.
    return connection.readUntilClosed();
}

} // namespace brivane::server::testing
