// The listener under load: requests per second of an authenticated small GET over kept-alive connections,
// and the latency another address sees while one address holds many idle connections open.
//
//     bench_listener [--seconds 4] [--clients 4] [--idle 2000] [--requests 300]
//
// Starts its own brivane-server on loopback (BRIVANE_SERVER_EXECUTABLE picks another build of it). The idle
// connections come from 127.0.0.1, the measured requests from 127.0.0.2.
#include "support/ServerProcess.h"
#include "support/ServiceClients.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace brivane::server::testing;

namespace {

// One kept-alive client connection from a chosen loopback address.
class Client
{
public:
    // Binding to `from` chooses the source address the server sees. Each asio call rewrites ec, so
    // m_ok reflects the outcome of the final connect.
    Client(const std::string &from, std::uint16_t port, std::string token)
        : m_port(port), m_token(std::move(token))
    {
        beast::error_code ec;
        m_socket.open(tcp::v4(), ec);
        m_socket.bind(tcp::endpoint(net::ip::make_address(from), 0), ec);
        m_socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port), ec);
        m_ok = !ec;
    }

    // One GET of /api/v1/auth/me; false when it failed or was not answered with 200.
    bool get(bool keepAlive = true)
    {
        // Once a request has failed, m_ok stays false and later calls return at once without any
        // I/O.
        if (!m_ok)
            return false;
        // HTTP/1.1, version 11; with keepAlive the same socket carries the next request.
        http::request<http::empty_body> request(http::verb::get, "/api/v1/auth/me", 11);
        request.set(http::field::host, "127.0.0.1:" + std::to_string(m_port));
        request.set(http::field::authorization, "Bearer " + m_token);
        request.keep_alive(keepAlive);
        beast::error_code ec;
        http::write(m_socket, request, ec);
        http::response<http::string_body> response;
        // m_buffer is reused across reads and keeps any bytes read past this response for the next
        // one.
        if (!ec)
            http::read(m_socket, m_buffer, response, ec);
        m_ok = !ec && response.result_int() == 200;
        return m_ok;
    }

private:
    net::io_context m_io;
    tcp::socket m_socket {m_io};
    beast::flat_buffer m_buffer;
    std::uint16_t m_port;
    std::string m_token;
    bool m_ok = false;
};

// All threads share the `until` deadline; each counts its own requests and adds them to `done`
// once at the end. The rate is the total over the nominal seconds, so 40,000 requests in 4 s gives
// 10,000 per second.
double requestsPerSecond(std::uint16_t port, const std::string &token, int clients, int seconds)
{
    std::atomic<long> done {0};
    std::atomic<bool> failed {false};
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        // Captures by reference; port, token, until and the counters outlive the threads, which
        // are joined before the return.
        threads.emplace_back([&] {
            Client client("127.0.0.1", port, token);
            long mine = 0;
            while (Clock::now() < until) {
                // A failed request ends only this thread's loop; the other threads run on until
                // the deadline.
                if (!client.get()) {
                    failed = true;
                    break;
                }
                ++mine;
            }
            done += mine;
        });
    }
    for (auto &thread : threads)
        thread.join();
    if (failed)
        std::fprintf(stderr, "bench_listener: a request failed during the throughput run\n");
    return static_cast<double>(done) / seconds;
}

// Each request on a fresh connection from 127.0.0.2, as a newly arriving client would.
void reportLatency(const char *label, std::uint16_t port, const std::string &token, int requests)
{
    // Each timing includes opening the connection, so it covers what a newly arriving client waits
    // for.
    std::vector<double> millis;
    int failures = 0;
    for (int i = 0; i < requests; ++i) {
        const auto start = Clock::now();
        Client client("127.0.0.2", port, token);
        // keepAlive false asks the server to close the connection after it answers.
        if (!client.get(false)) {
            ++failures;
            continue;
        }
        millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(millis.begin(), millis.end());
    // The same nearest-rank rule as above: with 300 values, 0.99 picks index 297.
    const auto at = [&](double q) {
        return millis.empty() ? 0.0 : millis[std::min(millis.size() - 1, std::size_t(q * millis.size()))];
    };
    std::printf("%-34s %4zu ok %3d failed   p50 %6.2f ms   p99 %6.2f ms   max %6.2f ms\n", label,
                millis.size(), failures, at(0.5), at(0.99), millis.empty() ? 0.0 : millis.back());
}

// Connections from 127.0.0.1 that never send a byte.
std::vector<std::unique_ptr<tcp::socket>> openIdle(net::io_context &io, std::uint16_t port, int count)
{
    // Opened one after another on an io_context that is never run; sockets that fail to connect
    // are dropped, so fewer than `count` may come back.
    std::vector<std::unique_ptr<tcp::socket>> sockets;
    for (int i = 0; i < count; ++i) {
        auto socket = std::make_unique<tcp::socket>(io);
        beast::error_code ec;
        socket->connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port), ec);
        if (!ec)
            sockets.push_back(std::move(socket));
    }
    return sockets;
}

// How many of the sockets the server still holds open (no end of stream waiting to be read).
int stillOpen(std::vector<std::unique_ptr<tcp::socket>> &sockets)
{
    // A non-blocking one-byte read: would_block means nothing is waiting, so the server has not
    // closed; end of stream or any other result counts as closed.
    int open = 0;
    for (auto &socket : sockets) {
        socket->non_blocking(true);
        char byte;
        beast::error_code ec;
        socket->read_some(net::buffer(&byte, 1), ec);
        if (ec == net::error::would_block)
            ++open;
    }
    return open;
}

} // namespace

int main(int argc, char **argv)
{
    int seconds = 4;
    int clients = 4;
    int idle = 2000;
    int requests = 300;
    // Arguments are taken as name-value pairs; an unknown name is skipped along with its value,
    // and a non-number value makes stoi throw.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const int value = std::stoi(argv[i + 1]);
        if (name == "--seconds")
            seconds = value;
        else if (name == "--clients")
            clients = value;
        else if (name == "--idle")
            idle = value;
        else if (name == "--requests")
            requests = value;
    }

    auto server = ServerProcess::start();
    if (!server)
        return 1;
    if (addUser(server->dataDir(), "bench@example.com", "pass-word-1").exitCode != 0) {
        std::cerr << "bench_listener: cannot add a user\n";
        return 1;
    }
    const std::string token = ApiClient(server->apiPort()).login("bench@example.com", "pass-word-1");
    if (token.empty()) {
        std::cerr << "bench_listener: cannot sign in\n";
        return 1;
    }
    const std::uint16_t port = server->apiPort();

    // A one-second run whose result is thrown away.
    requestsPerSecond(port, token, clients, 1); // warm up
    std::vector<double> rates;
    for (int round = 0; round < 3; ++round)
        rates.push_back(requestsPerSecond(port, token, clients, seconds));
    // Sorted so that rates[1] is the median of the three runs.
    std::sort(rates.begin(), rates.end());
    std::printf("GET /api/v1/auth/me, %d kept-alive clients: %.0f requests/s (median of 3 runs of %d s; "
                "%.0f … %.0f)\n",
                clients, rates[1], seconds, rates.front(), rates.back());

    reportLatency("another address, no idle load:", port, token, requests);
    net::io_context io;
    const auto opening = Clock::now();
    auto sockets = openIdle(io, port, idle);
    const double openSeconds = std::chrono::duration<double>(Clock::now() - opening).count();
    std::printf("opened %zu of %d idle connections from 127.0.0.1 in %.2f s\n", sockets.size(), idle,
                openSeconds);
    // A half-second pause between opening the idle connections and timing the new ones.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string label = "another address, " + std::to_string(idle) + " idle:";
    reportLatency(label.c_str(), port, token, requests);
    std::printf("idle connections the server still holds: %d\n", stillOpen(sockets));
    return 0;
}
