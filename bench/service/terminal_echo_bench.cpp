// Round-trip time of a typed character over the terminal stream: WebSocket → brivane-server → SSH channel
// → the remote PTY's echo → back. Measured with 1 session and with 50 sessions typing at once.
//
//     bench_terminal_echo [--rounds 200]
#include "LiveConnection.h"
#include "support/TerminalSocket.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

using brivane::bench::LiveConnection;
using brivane::server::testing::TerminalSocket;
using brivane::server::testing::urlEncode;
using Clock = std::chrono::steady_clock;

namespace {

std::unique_ptr<TerminalSocket> openSession(const LiveConnection &live, const LiveConnection::Account &account)
{
    auto socket = TerminalSocket::open(live.server().apiPort(), "/ws/terminal?connectionId=" +
                                                                     urlEncode(account.connectionId) +
                                                                     "&cols=120&rows=24");
    if (!socket)
        return nullptr;
    auto first = socket->next();
    if (!first || (*first)["type"] != "auth_required")
        return nullptr;
    socket->send({{"type", "auth"}, {"token", account.token}});
    for (;;) {
        auto frame = socket->next();
        if (!frame || (*frame)["type"] == "error") {
            std::cerr << "bench_terminal_echo: " << (frame ? frame->dump() : "no answer") << "\n";
            return nullptr;
        }
        if ((*frame)["type"] == "ready")
            break;
    }
    // Let the login output pass before measuring.
    while (socket->next(std::chrono::milliseconds(500))) {
    }
    return socket;
}

// Waits for the frame that carries `marker`; false on time-out or close.
bool awaitEcho(TerminalSocket &socket, char marker)
{
    for (;;) {
        auto frame = socket.next(std::chrono::seconds(10));
        if (!frame)
            return false;
        if ((*frame)["type"] == "output" && (*frame)["output"].is_string() &&
            (*frame)["output"].get<std::string>().find(marker) != std::string::npos)
            return true;
    }
}

// Types `rounds` characters one at a time, each after the previous one came back; gives each round trip.
std::vector<double> typeAndTime(TerminalSocket &socket, int rounds)
{
    std::vector<double> micros;
    for (int i = 0; i < rounds; ++i) {
        if (i > 0 && i % 40 == 0) { // keep the line short: erase it and let the redraw pass
            socket.send({{"type", "input"}, {"input", "\x15"}});
            while (socket.next(std::chrono::milliseconds(50))) {
            }
        }
        const char marker = static_cast<char>('a' + i % 26);
        const auto start = Clock::now();
        socket.send({{"type", "input"}, {"input", std::string(1, marker)}});
        if (!awaitEcho(socket, marker))
            break;
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return micros;
}

void report(const char *label, std::vector<double> micros, int expected)
{
    if (micros.empty()) {
        std::printf("%-12s no round trips completed\n", label);
        return;
    }
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) { return micros[std::min(micros.size() - 1, std::size_t(q * micros.size()))]; };
    double sum = 0;
    for (double m : micros)
        sum += m;
    std::printf("%-12s %5zu/%-5d round trips   mean %7.0f µs   p50 %7.0f µs   p95 %7.0f µs   p99 %7.0f µs\n",
                label, micros.size(), expected, sum / micros.size(), at(0.5), at(0.95), at(0.99));
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = 200;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--rounds")
            rounds = std::stoi(argv[i + 1]);
    }
    LiveConnection live;
    if (!live.error().empty()) {
        std::cerr << "bench_terminal_echo: " << live.error() << "\n";
        return 1;
    }

    // A user may hold only so many terminals at once, so the sessions are spread over several users.
    constexpr int SessionsPerUser = 10;
    std::vector<LiveConnection::Account> accounts;
    for (int i = 0; i < 5; ++i) {
        accounts.push_back(live.addAccount("typist" + std::to_string(i)));
        if (accounts.back().token.empty()) {
            std::cerr << "bench_terminal_echo: cannot add a user\n";
            return 1;
        }
    }

    for (const int sessions : {1, 50}) {
        std::vector<std::unique_ptr<TerminalSocket>> sockets;
        for (int i = 0; i < sessions; ++i) {
            auto socket = openSession(live, accounts[static_cast<std::size_t>(i / SessionsPerUser)]);
            if (!socket) {
                std::cerr << "bench_terminal_echo: session " << i << " did not open\n";
                return 1;
            }
            sockets.push_back(std::move(socket));
        }
        std::mutex mutex;
        std::vector<double> all;
        std::vector<std::thread> typists;
        for (auto &socket : sockets) {
            typists.emplace_back([&, socket = socket.get()] {
                auto mine = typeAndTime(*socket, rounds);
                std::lock_guard lock(mutex);
                all.insert(all.end(), mine.begin(), mine.end());
            });
        }
        for (auto &typist : typists)
            typist.join();
        const std::string label = std::to_string(sessions) + (sessions == 1 ? " session" : " sessions");
        report(label.c_str(), std::move(all), rounds * sessions);
    }
    return 0;
}
