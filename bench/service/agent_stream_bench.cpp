// The assistant's run stream with a model provider: what the service adds between a provider's token and the
// client's line, and how many events per second one run carries.
//
//     bench_agent_stream [--tokens 400] [--gap-ms 2] [--burst 5000]
//
// Starts its own brivane-server on loopback with a local stand-in provider that streams chat-completion
// deltas, each carrying the monotonic time at which it was written; the client reads the NDJSON lines with a
// plain blocking socket and takes the time each line arrives. Latency: time of the client's line minus the
// time the newest token in it was written by the provider, p50/p99 over the tokens. Rate: text events per
// second while the provider sends a burst of deltas back to back.
#include "support/ServerProcess.h"
#include "support/ServiceClients.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;
using namespace brivane::server::testing;

namespace {

// Nanoseconds on the steady clock. The provider and the client run in one process, so a stamp
// written into a token and the client's arrival time share one clock and can be subtracted
// directly.
std::int64_t nowNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

int listenOnLoopback(std::uint16_t &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(fd, 8);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
    port = ntohs(address.sin_port);
    return fd;
}

// Answers each completion request with `tokens` deltas "[t=<ns>]", `gap` apart, then a finish.
class StandInProvider
{
public:
    // The socket is bound before the thread starts, so baseUrl() is usable as soon as the
    // constructor returns.
    StandInProvider()
    {
        m_fd = listenOnLoopback(m_port);
        m_thread = std::thread([this] { serve(); });
    }
    // Shutting down and closing the listening socket makes a blocked accept return an error; serve
    // then sees m_stopping, leaves its loop, and join can return.
    ~StandInProvider()
    {
        m_stopping = true;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
    }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/v1"; }
    // serve reads these per request, so plan must be called before the run it is meant to shape.
    void plan(int tokens, std::chrono::microseconds gap)
    {
        m_tokens = tokens;
        m_gap = gap;
    }

private:
    void serve()
    {
        // Serves one client at a time: each request is read, answered in full and closed before
        // the next accept.
        while (!m_stopping) {
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                continue;
            const int one = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::string request;
            char buffer[8192];
            // Reads until the headers end; a closed or failed socket stops the reading, and the
            // request is answered anyway.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            const std::size_t headerEnd = request.find("\r\n\r\n");
            std::size_t length = 0;
            // Only these two spellings are looked for; with neither present, the body length stays
            // 0. stoul skips the blank after the colon.
            for (const char *name : {"Content-Length:", "content-length:"})
                if (const std::size_t at = request.find(name); at != std::string::npos)
                    length = std::stoul(request.substr(at + std::strlen(name)));
            // Reads the rest of the body so that it is consumed before the answer; its content is
            // never looked at.
            while (headerEnd != std::string::npos && request.size() < headerEnd + 4 + length) {
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            send(client, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
            // m_gap is loaded once per request, while m_tokens is re-read on each pass of the
            // loop.
            const std::chrono::microseconds gap = m_gap.load();
            for (int i = 0; i < m_tokens; ++i) {
                if (gap.count() > 0)
                    std::this_thread::sleep_for(gap);
                // The stamp is taken after the pause, just before the delta is sent, so the
                // measured latency starts when the token leaves the provider.
                const nlohmann::json chunk {
                    {"choices", {{{"delta", {{"content", "[t=" + std::to_string(nowNanos()) + "]"}}}}}}};
                send(client, "data: " + chunk.dump() + "\n\n");
            }
            // A finishing delta and the [DONE] marker end the stream; with Connection: close,
            // closing the socket ends the response.
            send(client,
                 "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\"}]}\n\ndata: [DONE]\n\n");
            ::shutdown(client, SHUT_RDWR);
            ::close(client);
        }
    }
    static void send(int fd, const std::string &bytes)
    {
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    int m_fd = -1;
    std::uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stopping {false};
    std::atomic<int> m_tokens {0};
    std::atomic<std::chrono::microseconds> m_gap {std::chrono::microseconds(0)};
};

// `arrived` is the nowNanos() of the recv that completed the line, so several lines from one recv
// share the same time.
struct Line
{
    std::int64_t arrived;
    nlohmann::json event;
};

// One run: every event line with the time it arrived.
std::vector<Line> runOnce(std::uint16_t port, const std::string &token, const std::string &session)
{
    // A blocking socket: each recv returns as soon as bytes are there, and its time is taken right
    // after.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return {};
    const std::string body = nlohmann::json({{"sessionId", session},
                                             {"agentType", "ssh_ops"},
                                             {"message", "stream"},
                                             {"preferredLanguage", "en-US"}})
                                 .dump();
    // A hand-built HTTP/1.1 request; the loop below expects the answer in chunked transfer
    // encoding and decodes it.
    const std::string request =
        "POST /api/v1/agent-runs/stream HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
        body;
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::vector<Line> lines;
    std::string raw;
    std::string payload;
    bool header = false;
    std::size_t lineStart = 0;
    char buffer[64 * 1024];
    // Reads until the server closes, a read fails, or the zero-size terminating chunk arrives.
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        const std::int64_t arrived = nowNanos();
        raw.append(buffer, static_cast<std::size_t>(got));
        // Nothing is parsed until the status line and headers are complete; then they are dropped.
        if (!header) {
            const std::size_t end = raw.find("\r\n\r\n");
            if (end == std::string::npos)
                continue;
            raw.erase(0, end + 4);
            header = true;
        }
        bool ended = false;
        // Decodes chunks of hex size, CRLF, data, CRLF. For "1a\r\n" followed by 26 bytes and
        // "\r\n", the 26 bytes move into payload and 2 + 4 + 26 = 32 bytes are erased.
        for (;;) {
            const std::size_t sizeEnd = raw.find("\r\n");
            if (sizeEnd == std::string::npos)
                break;
            const std::size_t size = std::stoul(raw.substr(0, sizeEnd), nullptr, 16);
            if (size == 0) {
                ended = true;
                break;
            }
            // An incomplete chunk waits for the next recv, and nothing is consumed.
            if (raw.size() < sizeEnd + 2 + size + 2)
                break;
            payload += raw.substr(sizeEnd + 2, size);
            raw.erase(0, sizeEnd + 4 + size);
        }
        // Splits payload into NDJSON lines; lineStart keeps the offset of an unfinished line
        // across reads, so a line split over two chunks is parsed once, when whole.
        for (std::size_t feed = payload.find('\n', lineStart); feed != std::string::npos;
             feed = payload.find('\n', lineStart)) {
            lines.push_back({arrived, nlohmann::json::parse(payload.substr(lineStart, feed - lineStart))});
            lineStart = feed + 1;
        }
        if (ended)
            break;
    }
    ::close(fd);
    return lines;
}

// Nearest rank by index p·n, capped at the last element. With 400 values, p 0.99 picks index 396
// and p 1.0 picks index 399, the maximum; an empty set gives 0.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// The value follows the flag, so the last argument is never read as a flag; atoi gives 0 for a
// non-number.
int argument(int argc, char **argv, const char *name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    return fallback;
}

} // namespace

int main(int argc, char **argv)
{
    const int tokens = argument(argc, argv, "--tokens", 400);
    const int gapMs = argument(argc, argv, "--gap-ms", 2);
    const int burst = argument(argc, argv, "--burst", 5000);

    StandInProvider provider;
    auto server = ServerProcess::start({"--model-base-url", provider.baseUrl(), "--model-name", "bench"});
    if (!server) {
        std::fprintf(stderr, "brivane-server did not start\n");
        return 1;
    }
    if (addUser(server->dataDir(), "bench@example.com", "pass-word-1").exitCode != 0) {
        std::fprintf(stderr, "cannot add the user\n");
        return 1;
    }
    ApiClient api(server->apiPort());
    const std::string token = api.login("bench@example.com", "pass-word-1");
    // A new session for each run; an answer without an id gives an empty string.
    const auto newSession = [&] {
        return api.post("/api/v1/agent-sessions", {{"agentType", "ssh_ops"}}, token)
            .json()["data"]
            .value("id", "");
    };

    // Latency per token, the provider pacing its tokens like a model does.
    provider.plan(tokens, std::chrono::milliseconds(gapMs));
    std::vector<double> latencies;
    for (const Line &line : runOnce(server->apiPort(), token, newSession())) {
        // Only text events count; the newest stamp in fullText is the last "[t=", found with
        // rfind.
        if (line.event.value("event", "") != "text")
            continue;
        const std::string text = line.event.value("fullText", "");
        const std::size_t at = text.rfind("[t=");
        if (at == std::string::npos)
            continue;
        // stoll stops at the closing ']', leaving the provider's write time in nanoseconds.
        // Arrival at 5,250,000 ns minus a write at 5,000,000 ns gives 250 us after the division by
        // 1000.
        const std::int64_t written = std::stoll(text.substr(at + 3));
        latencies.push_back(static_cast<double>(line.arrived - written) / 1000.0);
    }

    // Events per second, the provider sending as fast as it can.
    provider.plan(burst, std::chrono::microseconds(0));
    // The rate runs from the first text event's arrival to the last one's, so the time before the
    // first event is left out.
    const auto lines = runOnce(server->apiPort(), token, newSession());
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::size_t textEvents = 0;
    for (const Line &line : lines) {
        if (line.event.value("event", "") != "text")
            continue;
        // textEvents++ == 0 holds only for the first text event, which fixes `first`.
        if (textEvents++ == 0)
            first = line.arrived;
        last = line.arrived;
    }
    // With one text event, first equals last and seconds is 0, so the rate prints as 0.
    const double seconds = static_cast<double>(last - first) / 1e9;

    std::printf("agent stream: provider token -> client line, %zu tokens %d ms apart\n", latencies.size(),
                gapMs);
    std::printf("  p50 %.0f us   p99 %.0f us   max %.0f us\n", percentile(latencies, 0.50),
                percentile(latencies, 0.99), percentile(latencies, 1.0));
    std::printf("agent stream: one run, %zu text events in %.3f s: %.0f events/s\n", textEvents, seconds,
                seconds > 0 ? static_cast<double>(textEvents) / seconds : 0.0);
    // Exits 1 when either run produced no usable text event.
    return latencies.empty() || textEvents == 0 ? 1 : 0;
}
