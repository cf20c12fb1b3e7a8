// Round-trip time of a typed character over the terminal stream: WebSocket → brivane-server → SSH channel
// → the remote PTY's echo → back. Measured with 1 session and with 50 sessions typing at once, and the same
// typing straight over SSH to the same sshd (libssh, no service), so that the service's cost shows as the
// ratio of the two.
//
//     bench_terminal_echo [--rounds 200] [--turns 4]
//
// --turns: how many times the two paths take turns, each typing its share of the rounds.
#include "DirectShell.h"
#include "LiveConnection.h"
#include "support/TerminalSocket.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

using brivane::bench::DirectShell;
using brivane::bench::LiveConnection;
using brivane::server::testing::TerminalSocket;
using brivane::server::testing::urlEncode;
using Clock = std::chrono::steady_clock;

namespace {

std::unique_ptr<TerminalSocket> openSession(const LiveConnection &live,
                                            const LiveConnection::Account &account)
{
    auto socket = TerminalSocket::open(live.server().apiPort(),
                                       "/ws/terminal?connectionId=" + urlEncode(account.connectionId) +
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
    while (socket->next(std::chrono::milliseconds(500))) { }
    return socket;
}

// One typist's terminal, by either path: send input, and take the next piece of output.
struct Terminal
{
    std::function<void(const std::string &)> send;
    std::function<std::optional<std::string>(std::chrono::milliseconds)> next;
};

Terminal overService(TerminalSocket &socket)
{
    return {[&socket](const std::string &input) {
                socket.send({{"type", "input"}, {"input", input}});
            },
            [&socket](std::chrono::milliseconds timeout) -> std::optional<std::string> {
                for (;;) {
                    auto frame = socket.next(timeout);
                    if (!frame)
                        return std::nullopt;
                    if ((*frame)["type"] == "output" && (*frame)["output"].is_string())
                        return (*frame)["output"].get<std::string>();
                }
            }};
}

Terminal direct(DirectShell &shell)
{
    return {[&shell](const std::string &input) { shell.send(input); },
            [&shell](std::chrono::milliseconds timeout) { return shell.next(timeout); }};
}

// Waits for the output that carries `marker`; false on time-out or close.
bool awaitEcho(const Terminal &terminal, char marker)
{
    for (;;) {
        auto output = terminal.next(std::chrono::seconds(10));
        if (!output)
            return false;
        if (output->find(marker) != std::string::npos)
            return true;
    }
}

// Types `rounds` characters one at a time, each after the previous one came back; gives each round trip.
std::vector<double> typeAndTime(const Terminal &terminal, int rounds)
{
    std::vector<double> micros;
    for (int i = 0; i < rounds; ++i) {
        if (i > 0 && i % 40 == 0) { // keep the line short: erase it and let the redraw pass
            terminal.send("\x15");
            while (terminal.next(std::chrono::milliseconds(50))) { }
        }
        const char marker = static_cast<char>('a' + i % 26);
        const auto start = Clock::now();
        terminal.send(std::string(1, marker));
        if (!awaitEcho(terminal, marker))
            break;
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return micros;
}

// Every terminal typing at once; all their round trips.
std::vector<double> typeTogether(const std::vector<Terminal> &terminals, int rounds)
{
    std::mutex mutex;
    std::vector<double> all;
    std::vector<std::thread> typists;
    for (const Terminal &terminal : terminals) {
        typists.emplace_back([&, terminal] {
            auto mine = typeAndTime(terminal, rounds);
            std::lock_guard lock(mutex);
            all.insert(all.end(), mine.begin(), mine.end());
        });
    }
    for (auto &typist : typists)
        typist.join();
    return all;
}

struct Figures
{
    std::size_t count = 0;
    double mean = 0, p50 = 0, p95 = 0, p99 = 0;
};

Figures figuresOf(std::vector<double> micros)
{
    Figures figures;
    if (micros.empty())
        return figures;
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) {
        return micros[std::min(micros.size() - 1, std::size_t(q * micros.size()))];
    };
    double sum = 0;
    for (double m : micros)
        sum += m;
    figures.count = micros.size();
    figures.mean = sum / micros.size();
    figures.p50 = at(0.5);
    figures.p95 = at(0.95);
    figures.p99 = at(0.99);
    return figures;
}

void report(const std::string &label, const Figures &figures, int expected)
{
    if (figures.count == 0) {
        std::printf("%-22s no round trips completed\n", label.c_str());
        return;
    }
    std::printf("%-22s %5zu/%-5d round trips   mean %7.0f µs   p50 %7.0f µs   p95 %7.0f µs   p99 %7.0f µs\n",
                label.c_str(), figures.count, expected, figures.mean, figures.p50, figures.p95, figures.p99);
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = 200;
    int turns = 4;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--rounds")
            rounds = std::max(1, std::stoi(argv[i + 1]));
        else if (std::string(argv[i]) == "--turns")
            turns = std::max(1, std::stoi(argv[i + 1]));
    }
    turns = std::min(turns, rounds);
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
        std::vector<std::unique_ptr<DirectShell>> shells;
        std::vector<Terminal> viaService;
        std::vector<Terminal> straight;
        for (int i = 0; i < sessions; ++i) {
            auto socket = openSession(live, accounts[static_cast<std::size_t>(i / SessionsPerUser)]);
            if (!socket) {
                std::cerr << "bench_terminal_echo: session " << i << " did not open\n";
                return 1;
            }
            viaService.push_back(overService(*socket));
            sockets.push_back(std::move(socket));

            std::string error;
            auto shell = DirectShell::open(live.sshd().port(), live.sshd().username(),
                                           live.sshd().privateKeyText(), error);
            if (!shell) {
                std::cerr << "bench_terminal_echo: direct session " << i << " did not open: " << error
                          << "\n";
                return 1;
            }
            // Let the login output pass before measuring.
            while (shell->next(std::chrono::milliseconds(500))) { }
            straight.push_back(direct(*shell));
            shells.push_back(std::move(shell));
        }
        // The two paths take turns, so that a change in the machine's load meanwhile falls on both alike.
        std::vector<double> serviceMicros;
        std::vector<double> directMicros;
        for (int turn = 0; turn < turns; ++turn) {
            const int share = rounds / turns + (turn < rounds % turns ? 1 : 0);
            auto viaServiceTurn = typeTogether(viaService, share);
            serviceMicros.insert(serviceMicros.end(), viaServiceTurn.begin(), viaServiceTurn.end());
            auto directTurn = typeTogether(straight, share);
            directMicros.insert(directMicros.end(), directTurn.begin(), directTurn.end());
        }
        const Figures service = figuresOf(std::move(serviceMicros));
        const Figures ssh = figuresOf(std::move(directMicros));
        const std::string label = std::to_string(sessions) + (sessions == 1 ? " session" : " sessions");
        report(label + " service", service, rounds * sessions);
        report(label + " direct", ssh, rounds * sessions);
        if (service.count > 0 && ssh.count > 0) {
            std::printf("%-22s p50 %.2f×   p99 %.2f× the direct path%s\n", (label + " ratio").c_str(),
                        service.p50 / ssh.p50, service.p99 / ssh.p99,
                        sessions == 50 ? (service.p99 <= 2 * ssh.p99 ? "   (goal: p99 within 2×: met)"
                                                                     : "   (goal: p99 within 2×: missed)")
                                       : "");
        }
    }
    return 0;
}
