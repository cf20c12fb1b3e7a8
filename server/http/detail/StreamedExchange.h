#pragma once

#include "http/StreamExchange.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace brivane::server::detail {

// Streamed bodies move in pieces of this size, with at most this much waiting per direction.
inline constexpr std::size_t StreamChunkBytes = 64 * 1024;
inline constexpr std::size_t StreamBufferedBytes = 1024 * 1024;

// What the connection and the worker thread of a streamed exchange share.
struct StreamPipe
{
    std::mutex mutex;
    std::condition_variable changed;

    std::deque<std::string> incoming; // request body pieces not yet taken
    std::size_t incomingBytes = 0;
    bool incomingEnded = false;
    std::optional<Failure> incomingFailure;

    std::deque<std::string> outgoing; // answer pieces not yet written
    std::size_t outgoingBytes = 0;
    bool outgoingEnded = false;
    std::optional<Failure> outgoingFailure;

    bool clientGone = false; // the client closed the connection, or a write to it failed
    std::function<void()> onClientGone;

    bool answered = false; // respond() or beginBody() was called
    bool finished = false; // respond() or endBody() was called

    // Wakes a waiting worker with `why` in both directions (what already ended stays ended).
    void failBoth(const Failure &why);
    // Records that the client is gone and runs the handler, if one was set, once.
    void markClientGone();
};

// The connection's side, as the worker reaches it. Each call hands over to the connection's strand.
class ExchangeConnection
{
public:
    virtual ~ExchangeConnection() = default;
    virtual void wantBody() = 0;
    virtual void answerStream(HttpResponse response) = 0;
    // Without a length: chunked.
    virtual void beginStreamedAnswer(HttpResponse head, std::optional<std::uint64_t> length) = 0;
    virtual void pumpAnswer() = 0;
    virtual void abandonStream() = 0;
};

// The worker's side of a streamed exchange.
class StreamedExchange final : public StreamExchange
{
public:
    StreamedExchange(std::shared_ptr<ExchangeConnection> connection, std::shared_ptr<StreamPipe> pipe,
                     std::optional<std::uint64_t> announced, std::chrono::seconds stallLimit);
    ~StreamedExchange() override;

    Expected<std::size_t> readBody(char *buffer, std::size_t capacity) override;
    std::optional<std::uint64_t> announcedBodyLength() const override { return m_announced; }
    void respond(HttpResponse response) override;
    Expected<void> beginBody(HttpResponse head, std::uint64_t contentLength) override;
    Expected<void> writeBody(std::string_view bytes) override;
    void endBody() override;
    Expected<void> beginChunkedBody(HttpResponse head) override;
    void onClientGone(std::function<void()> handler) override;

private:
    std::shared_ptr<ExchangeConnection> m_connection;
    std::shared_ptr<StreamPipe> m_pipe;
    std::optional<std::uint64_t> m_announced;
    std::chrono::seconds m_stallLimit;
    std::size_t m_offset = 0; // into the front incoming piece
    bool m_begun = false;
};

} // namespace brivane::server::detail
