/*
 * Drives the agent run stream and fakes a chat-completions provider for the agent tests. RunStream
 * sends one POST at construction; status, readUntil and readAll then call pump, which appends
 * whatever bytes arrive and calls decode to take the status line and headers, undo chunked
 * transfer coding, and parse each complete line of the body as a JSON event. eventsOf and
 * finalText pick events out of the result. FakeChatProvider listens on a loopback port, answers
 * each connection on its own thread with the next scripted Reply, sent piece by piece with
 * optional delays, and keeps each request body and Authorization header under one mutex; script
 * replaces the queue and clears those records.
 */
#include "AgentTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace brivane::server::agents::testing {

// Only the request is sent here; nothing is read until status, readUntil or readAll is called.
RunStream::RunStream(std::uint16_t port, const std::string &token, const nlohmann::json &request)
    : m_connection(std::make_unique<brivane::server::testing::RawConnection>(port))
{
    const std::string body = request.dump();
    m_connection->send(
        "POST /api/v1/agent-runs/stream HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
        body);
}

// Returns true only when new bytes arrived; an empty read on a closed connection marks the stream
// ended, so later calls return false at once.
bool RunStream::pump(std::chrono::milliseconds wait)
{
    if (!m_connection || m_ended)
        return false;
    // A probe that reads must keep what it reads: a stream with a piece missing never decodes again.
    const std::string more = m_connection->readFor(wait);
    if (more.empty()) {
        if (m_connection->closed())
            m_ended = true;
        return false;
    }
    m_raw += more;
    decode();
    return true;
}

void RunStream::decode()
{
    if (!m_headerDone) {
        const std::size_t end = m_raw.find("\r\n\r\n");
        if (end == std::string::npos)
            return;
        // In "HTTP/1.1 200 OK" the code takes characters 9 to 11; stoi throws on a status line
        // that is not like this.
        m_status = std::stoi(m_raw.substr(9, 3));
        m_headerDone = true;
        // Any header text mentioning "chunked" counts as chunked coding.
        const bool chunked = m_raw.substr(0, end).find("chunked") != std::string::npos;
        m_raw.erase(0, end + 4);
        // A reply without chunked coding, such as a JSON error, is taken as the body that has
        // arrived so far and ends the stream.
        if (!chunked) {
            m_body = m_raw;
            m_ended = true;
            return;
        }
    }
    // Each chunk is a hex size line, the data, then CRLF; for "1a\r\n", 4 + 26 + 2 = 32 bytes must
    // be present. An incomplete chunk stays in m_raw for the next pump.
    for (;;) {
        const std::size_t lineEnd = m_raw.find("\r\n");
        if (lineEnd == std::string::npos)
            break;
        const std::size_t size = std::stoul(m_raw.substr(0, lineEnd), nullptr, 16);
        // A zero-size chunk is the last one; whatever follows it is dropped.
        if (size == 0) {
            m_ended = true;
            m_raw.clear();
            break;
        }
        if (m_raw.size() < lineEnd + 2 + size + 2)
            break;
        m_body += m_raw.substr(lineEnd + 2, size);
        m_raw.erase(0, lineEnd + 2 + size + 2);
    }
    // m_lineStart marks where the first unparsed line starts, so each event is parsed once and a
    // line without its newline yet waits for more data.
    for (std::size_t lineFeed = m_body.find('\n', m_lineStart); lineFeed != std::string::npos;
         lineFeed = m_body.find('\n', m_lineStart)) {
        const std::string line = m_body.substr(m_lineStart, lineFeed - m_lineStart);
        m_lineStart = lineFeed + 1;
        // The parse does not throw; lines that are not JSON, such as blank ones, are skipped.
        auto event = nlohmann::json::parse(line, nullptr, false);
        if (!event.is_discarded())
            m_events.push_back(std::move(event));
    }
}

// Waits up to 30 seconds for the header; if none arrives, m_status is returned as it was.
int RunStream::status()
{
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!m_headerDone && !m_ended && std::chrono::steady_clock::now() < deadline)
        pump(200ms);
    return m_status;
}

// checked starts at 0, so events decoded before this call are tested too, and each event is tested
// once.
bool RunStream::readUntil(const std::function<bool(const Event &)> &until, std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::size_t checked = 0;
    for (;;) {
        for (; checked < m_events.size(); ++checked)
            if (until(m_events[checked]))
                return true;
        // The end and the deadline are checked only after the scan, so every event decoded by the
        // last pump is tested.
        if (m_ended || std::chrono::steady_clock::now() >= deadline)
            return false;
        pump(100ms);
    }
}

// The predicate is never true, so this reads until the stream ends or the wait runs out.
const std::vector<Event> &RunStream::readAll(std::chrono::milliseconds wait)
{
    readUntil([](const Event &) { return false; }, wait);
    return m_events;
}

std::vector<Event> eventsOf(const std::vector<Event> &events, const std::string &kind)
{
    std::vector<Event> found;
    for (const Event &event : events)
        if (event.value("event", "") == kind)
            found.push_back(event);
    return found;
}

// The content of the last done or error event; empty when the run has neither.
std::string finalText(const std::vector<Event> &events)
{
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        const std::string kind = it->value("event", "");
        if (kind == "done" || kind == "error")
            return it->value("content", "");
    }
    return {};
}

struct FakeChatProvider::Impl
{
    int listener = -1;
    std::uint16_t port = 0;
    std::thread thread;
    std::atomic<bool> stopping {false};
    mutable std::mutex mutex;
    std::deque<Reply> replies;
    std::vector<nlohmann::json> requests;
    std::vector<std::string> authorizations;

    void serve()
    {
        // After the destructor closes the listener, accept fails and the loop sees stopping and
        // leaves.
        while (!stopping) {
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0)
                continue;
            // Each connection gets a detached thread, so a slow reply never holds up the next
            // request.
            std::thread([this, client] { answer(client); }).detach();
        }
    }

    void answer(int client)
    {
        std::string request;
        char buffer[8192];
        std::size_t headerEnd = std::string::npos;
        std::size_t length = 0;
        // Reads until the headers and Content-Length bytes of body are in, or the peer stops
        // sending.
        while (true) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, static_cast<std::size_t>(got));
            if (headerEnd == std::string::npos) {
                headerEnd = request.find("\r\n\r\n");
                if (headerEnd != std::string::npos) {
                    std::string lowerHeader = request.substr(0, headerEnd);
                    for (char &c : lowerHeader)
                        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    const std::size_t at = lowerHeader.find("content-length:");
                    if (at != std::string::npos)
                        length = std::stoul(lowerHeader.substr(at + 15));
                }
            }
            if (headerEnd != std::string::npos && request.size() >= headerEnd + 4 + length)
                break;
        }
        // Used when the script has run out: a 500 with a JSON error.
        Reply reply {500, {{0ms, "{\"error\":{\"message\":\"no scripted reply\"}}"}}};
        {
            std::lock_guard lock(mutex);
            if (headerEnd != std::string::npos) {
                requests.push_back(nlohmann::json::parse(request.substr(headerEnd + 4), nullptr, false));
                std::string authorization;
                const std::string header = request.substr(0, headerEnd);
                // The header name is looked for in two spellings; 15 is the length of
                // "Authorization: ", so the value runs from there to the line end.
                for (const char *name : {"Authorization: ", "authorization: "}) {
                    const std::size_t at = header.find(name);
                    if (at != std::string::npos)
                        authorization = header.substr(at + 15, header.find("\r\n", at) - at - 15);
                }
                authorizations.push_back(authorization);
            }
            // Connections take replies in the order they are handled, one reply each.
            if (!replies.empty()) {
                reply = std::move(replies.front());
                replies.pop_front();
            }
        }
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\n";
        // A 200 is sent as an event stream and any other status as JSON; with Connection: close
        // and no length, the body ends when the socket closes.
        head += reply.status == 200 ? "Content-Type: text/event-stream\r\n"
                                    : "Content-Type: application/json\r\n";
        head += "Connection: close\r\n\r\n";
        ::send(client, head.data(), head.size(), MSG_NOSIGNAL);
        // Pieces go out in order, each after its delay; a failed send means the server hung up,
        // and the rest is dropped.
        for (const Piece &piece : reply.pieces) {
            if (piece.delay.count() > 0)
                std::this_thread::sleep_for(piece.delay);
            if (::send(client, piece.bytes.data(), piece.bytes.size(), MSG_NOSIGNAL) < 0)
                break;
        }
        ::shutdown(client, SHUT_RDWR);
        ::close(client);
    }
};

FakeChatProvider::FakeChatProvider() : m_impl(std::make_unique<Impl>())
{
    // Binding port 0 on loopback lets the system choose a free port, which getsockname then reads
    // back.
    m_impl->listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_impl->listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(m_impl->listener, 16);
    socklen_t size = sizeof address;
    ::getsockname(m_impl->listener, reinterpret_cast<sockaddr *>(&address), &size);
    m_impl->port = ntohs(address.sin_port);
    m_impl->thread = std::thread([this] { m_impl->serve(); });
}

FakeChatProvider::~FakeChatProvider()
{
    // Closing the listener wakes the blocked accept so the serve thread can be joined.
    m_impl->stopping = true;
    ::shutdown(m_impl->listener, SHUT_RDWR);
    ::close(m_impl->listener);
    m_impl->thread.join();
}

std::string FakeChatProvider::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_impl->port) + "/v1";
}

void FakeChatProvider::script(std::vector<Reply> replies)
{
    std::lock_guard lock(m_impl->mutex);
    // Replaces any replies still queued and clears the records, so requests() after a run holds
    // only that run's requests.
    m_impl->replies.assign(std::make_move_iterator(replies.begin()), std::make_move_iterator(replies.end()));
    m_impl->requests.clear();
    m_impl->authorizations.clear();
}

std::vector<std::string> FakeChatProvider::authorizations() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->authorizations;
}

std::vector<nlohmann::json> FakeChatProvider::requests() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->requests;
}

namespace {

std::string sse(const nlohmann::json &chunk)
{
    return "data: " + chunk.dump() + "\n\n";
}

// finish_reason is null in every chunk except the last one of a reply.
nlohmann::json deltaChunk(const nlohmann::json &delta, const nlohmann::json &finish = nullptr)
{
    return {{"id", "chatcmpl-1"},
            {"object", "chat.completion.chunk"},
            {"choices", {{{"index", 0}, {"delta", delta}, {"finish_reason", finish}}}}};
}

} // namespace

// A role chunk, one chunk per delta, a chunk finishing with "stop", then the [DONE] line.
std::vector<FakeChatProvider::Piece> FakeChatProvider::textReply(const std::vector<std::string> &deltas)
{
    std::vector<Piece> pieces;
    pieces.push_back({0ms, sse(deltaChunk({{"role", "assistant"}, {"content", ""}}))});
    for (const std::string &delta : deltas)
        pieces.push_back({0ms, sse(deltaChunk({{"content", delta}}))});
    pieces.push_back({0ms, sse(deltaChunk(nlohmann::json::object(), "stop"))});
    pieces.push_back({0ms, "data: [DONE]\n\n"});
    return pieces;
}

// The arguments' JSON is cut into parts of size/splits characters, at least 1: 20 characters with
// splits 5 gives 5 parts, 22 gives 6. Only the first part carries the call's id, type and name,
// and every chunk is split in half again, its second half sent after 5 ms.
std::vector<FakeChatProvider::Piece> FakeChatProvider::toolCallReply(const std::string &id,
                                                                     const std::string &name,
                                                                     const nlohmann::json &arguments,
                                                                     int splits)
{
    const std::string text = arguments.dump();
    std::vector<Piece> pieces;
    pieces.push_back({0ms, sse(deltaChunk({{"role", "assistant"}, {"content", nullptr}}))});
    const std::size_t step = std::max<std::size_t>(1, text.size() / static_cast<std::size_t>(splits));
    for (std::size_t at = 0, n = 0; at < text.size(); at += step, ++n) {
        nlohmann::json call {{"index", 0}, {"function", {{"arguments", text.substr(at, step)}}}};
        if (n == 0) {
            call["id"] = id;
            call["type"] = "function";
            call["function"]["name"] = name;
        }
        std::string piece = sse(deltaChunk({{"tool_calls", {call}}}));
        // A chunk boundary inside an SSE line as well.
        pieces.push_back({0ms, piece.substr(0, piece.size() / 2)});
        pieces.push_back({5ms, piece.substr(piece.size() / 2)});
    }
    pieces.push_back({0ms, sse(deltaChunk(nlohmann::json::object(), "tool_calls"))});
    pieces.push_back({0ms, "data: [DONE]\n\n"});
    return pieces;
}

} // namespace brivane::server::agents::testing
