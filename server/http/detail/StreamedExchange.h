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

// Answers move in pieces of this size, with at most this much waiting.
inline constexpr std::size_t StreamChunkBytes = 64 * 1024;
inline constexpr std::size_t StreamBufferedBytes = 1024 * 1024;

// A request body is read straight into blocks of this size. A block goes to the worker once it is nearly
// full, or earlier when the worker has nothing else to do, so a fast upload costs one hand-over per block.
inline constexpr std::size_t BodyBlockBytes = 1024 * 1024;
// A block with less room than this left is handed over rather than read into once more.
inline constexpr std::size_t BodyBlockMinRoom = 64 * 1024;
// Blocks waiting for the worker beyond the one it reads: the connection stops reading at this many.
inline constexpr std::size_t BodyBlocksWaiting = 2;

// Bytes [begin, end) of a block of BodyBlockBytes. The connection may still be reading into the block
// behind `end` while the worker takes these.
struct BodyPiece
{
    std::shared_ptr<char[]> block;
    std::size_t begin = 0;
    std::size_t end = 0;
};

// What the connection and the worker thread of a streamed exchange share.
struct StreamPipe
{
    std::mutex mutex;
    std::condition_variable changed;

    std::deque<BodyPiece> incoming; // request body pieces not yet taken
    bool incomingEnded = false;
    std::optional<Failure> incomingFailure;
    // The connection stopped reading the body until the worker asks for more (at first, and whenever
    // enough was waiting).
    bool intakeWaiting = true;
    bool workerWaiting = false; // the worker waits for the body's next piece
    bool intakeHolding = false; // the connection holds bytes it read but did not hand over yet
    std::shared_ptr<char[]> spareBlock; // a block nobody uses any more, for the next read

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
    // Taking the next piece off the pipe (or waiting for it); false when none came within the stall limit.
    bool takePiece(std::unique_lock<std::mutex> &lock);

    BodyPiece m_reading; // the piece readBody copies from; no lock needed for it
    bool m_begun = false;
};

} // namespace brivane::server::detail
