#pragma once

#include "support/HttpClient.h"
#include "support/ServerProcess.h"

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace brivane::server::agents::testing {

using Event = nlohmann::json;
using namespace std::chrono_literals;

// One POST to the run stream, read as it arrives: the status, then one event per NDJSON line.
class RunStream
{
public:
    RunStream(std::uint16_t port, const std::string &token, const nlohmann::json &request);

    int status();
    // Reads until `until` holds for an event (true), or the answer ends or `wait` passes (false).
    bool readUntil(const std::function<bool(const Event &)> &until, std::chrono::milliseconds wait = 60s);
    // Every event, until the answer ends.
    const std::vector<Event> &readAll(std::chrono::milliseconds wait = 150s);
    bool ended() const { return m_ended; }
    const std::vector<Event> &events() const { return m_events; }
    void close() { m_connection.reset(); }

private:
    bool pump(std::chrono::milliseconds wait);
    void decode();

    std::unique_ptr<brivane::server::testing::RawConnection> m_connection;
    std::string m_raw;
    bool m_headerDone = false;
    int m_status = 0;
    std::string m_body;
    std::size_t m_lineStart = 0;
    std::vector<Event> m_events;
    bool m_ended = false;
};

// Events of one kind, in order.
std::vector<Event> eventsOf(const std::vector<Event> &events, const std::string &kind);
// The final answer ("done") or the error text; "" when neither came.
std::string finalText(const std::vector<Event> &events);

// A scripted model provider: a real HTTP server on loopback that answers each POST to
// ".../chat/completions" with the next scripted reply, piece by piece, and keeps the request bodies.
class FakeChatProvider
{
public:
    struct Piece
    {
        std::chrono::milliseconds delay {0};
        std::string bytes;
    };
    struct Reply
    {
        int status = 200;
        std::vector<Piece> pieces; // for 200: server-sent events; else the body
    };

    FakeChatProvider();
    ~FakeChatProvider();

    std::string baseUrl() const; // "http://127.0.0.1:PORT/v1"
    void script(std::vector<Reply> replies);
    std::vector<nlohmann::json> requests() const;
    // The Authorization header of each request ("" when there was none).
    std::vector<std::string> authorizations() const;

    // SSE pieces: text deltas, one tool call whose arguments arrive in `splits` pieces (the id and name in
    // the first), the finish chunk and "[DONE]".
    static std::vector<Piece> textReply(const std::vector<std::string> &deltas);
    static std::vector<Piece> toolCallReply(const std::string &id, const std::string &name,
                                            const nlohmann::json &arguments, int splits = 3);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace brivane::server::agents::testing
