/*
 * Worker-thread half of a streamed HTTP exchange, joined to the connection through a shared
 * StreamPipe whose one mutex and condition variable guard both directions. Request body pieces are
 * queued on the pipe by the connection; readBody copies out of the current piece, and takePiece
 * waits up to the stall limit and calls wantBody when intake had paused. The answer goes out
 * either whole through respond, or through beginBody or beginChunkedBody, then writeBody calls
 * that queue bounded pieces, then endBody. The answered and finished flags allow one start and one
 * end of the answer, and the destructor abandons a stream that was never finished.
 */
#include "StreamedExchange.h"

#include <algorithm>
#include <cstring>

namespace brivane::server::detail {

// Each failure is set only where none is recorded yet, so the first reason stays. The notify after
// the lock is released wakes a worker blocked in takePiece or writeBody, and both re-check their
// predicates and find the failure.
void StreamPipe::failBoth(const Failure &why)
{
    {
        std::lock_guard lock(mutex);
        if (!incomingFailure && !incomingEnded)
            incomingFailure = why;
        if (!outgoingFailure)
            outgoingFailure = why;
    }
    changed.notify_all();
}

void StreamPipe::markClientGone()
{
    // The handler is moved out under the lock and run after it, so a handler that calls back into
    // the exchange, whose methods lock this same non-recursive mutex, does not deadlock.
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex);
        if (clientGone)
            return;
        clientGone = true;
        handler = std::move(onClientGone);
        onClientGone = nullptr;
    }
    changed.notify_all();
    if (handler)
        handler();
}

StreamedExchange::StreamedExchange(std::shared_ptr<ExchangeConnection> connection,
                                   std::shared_ptr<StreamPipe> pipe, std::optional<std::uint64_t> announced,
                                   std::chrono::seconds stallLimit)
    : m_connection(std::move(connection)), m_pipe(std::move(pipe)), m_announced(announced),
      m_stallLimit(stallLimit)
{
}

// When neither respond nor endBody set finished, the answer never completed, so the connection is
// told to abandon the stream.
StreamedExchange::~StreamedExchange()
{
    std::lock_guard lock(m_pipe->mutex);
    if (!m_pipe->finished)
        m_connection->abandonStream();
}

// Returns 0 with no failure once the body ended and nothing is left. A failure is reported only by
// a call that copied nothing, so bytes read before it are returned first. Example: capacity 100,
// 30 bytes left in the current piece and another piece queued: 30 are copied, the next piece is
// taken without waiting, and 70 more fill the buffer.
Expected<std::size_t> StreamedExchange::readBody(char *buffer, std::size_t capacity)
{
    if (capacity == 0)
        return failure(codes::InvalidArgument, "no room to read into");
    std::size_t copied = 0;
    while (copied < capacity) {
        if (m_reading.begin == m_reading.end) {
            std::unique_lock lock(m_pipe->mutex);
            // Only the last user of a block may pass it on: the connection may still be reading into it.
            if (m_reading.block && m_reading.block.use_count() == 1 && !m_pipe->spareBlock)
                m_pipe->spareBlock = std::move(m_reading.block);
            // Dropping the exhausted piece here releases this reference to its block even when it
            // did not become the spare.
            m_reading = {};
            // What was copied goes back at once rather than after a wait for more.
            if (copied > 0 && m_pipe->incoming.empty())
                break;
            // A wait happens only when copied is 0, since the early break above covers an empty
            // queue with bytes copied, so a time-out here means this call got nothing.
            if (!takePiece(lock))
                return failure("REQUEST_INTERRUPTED", "the request body stopped arriving");
            // An empty piece after takePiece means the body ended or failed with nothing queued.
            if (m_reading.begin == m_reading.end) {
                if (copied > 0 || !m_pipe->incomingFailure)
                    break;
                return *m_pipe->incomingFailure;
            }
        }
        const std::size_t count = std::min(capacity - copied, m_reading.end - m_reading.begin);
        std::memcpy(buffer + copied, m_reading.block.get() + m_reading.begin, count);
        copied += count;
        m_reading.begin += count;
    }
    return copied;
}

bool StreamedExchange::takePiece(std::unique_lock<std::mutex> &lock)
{
    StreamPipe &pipe = *m_pipe;
    // The connection reads on when it had paused and there is room again; a worker about to wait also
    // asks for what was read but not handed over.
    const auto askForMore = [&](bool starving) {
        if (pipe.incomingEnded || pipe.incomingFailure)
            return;
        // Paused intake resumes only below BodyBlocksWaiting queued pieces; with 2 queued it stays
        // paused.
        if (pipe.intakeWaiting && pipe.incoming.size() < BodyBlocksWaiting) {
            pipe.intakeWaiting = false;
            m_connection->wantBody();
        } else if (starving && pipe.intakeHolding) {
            pipe.intakeHolding = false;
            m_connection->wantBody();
        }
    };
    const auto ready = [&] { return !pipe.incoming.empty() || pipe.incomingFailure || pipe.incomingEnded; };
    if (!ready()) {
        // Set before asking for more, so the connection can see that a worker waits.
        pipe.workerWaiting = true;
        askForMore(true);
        // wait_for with a predicate returns the predicate's last value, so data arriving right at
        // the limit still counts.
        const bool arrived = pipe.changed.wait_for(lock, m_stallLimit, ready);
        pipe.workerWaiting = false;
        if (!arrived)
            return false;
    }
    if (!pipe.incoming.empty()) {
        m_reading = std::move(pipe.incoming.front());
        pipe.incoming.pop_front();
    }
    // Taking a piece shrank the queue, which may let paused intake resume.
    askForMore(false);
    return true;
}

// Setting finished as well makes a later endBody a no-op and keeps the destructor from abandoning
// the stream; a second answer is silently ignored.
void StreamedExchange::respond(HttpResponse response)
{
    {
        std::lock_guard lock(m_pipe->mutex);
        if (m_pipe->answered)
            return;
        m_pipe->answered = true;
        m_pipe->finished = true;
    }
    m_connection->answerStream(std::move(response));
}

Expected<void> StreamedExchange::beginBody(HttpResponse head, std::uint64_t contentLength)
{
    {
        std::lock_guard lock(m_pipe->mutex);
        if (m_pipe->answered)
            return failure(codes::InternalError, "the exchange was answered already");
        m_pipe->answered = true;
    }
    // m_begun is read only by this worker's own calls, so it is set outside the lock.
    m_begun = true;
    m_connection->beginStreamedAnswer(std::move(head), contentLength);
    return {};
}

Expected<void> StreamedExchange::beginChunkedBody(HttpResponse head)
{
    {
        std::lock_guard lock(m_pipe->mutex);
        if (m_pipe->answered)
            return failure(codes::InternalError, "the exchange was answered already");
        m_pipe->answered = true;
    }
    m_begun = true;
    m_connection->beginStreamedAnswer(std::move(head), std::nullopt);
    return {};
}

// When the client is already gone, the handler runs at once on the calling thread; otherwise it
// replaces any handler stored before.
void StreamedExchange::onClientGone(std::function<void()> handler)
{
    {
        std::lock_guard lock(m_pipe->mutex);
        if (!m_pipe->clientGone) {
            m_pipe->onClientGone = std::move(handler);
            return;
        }
    }
    handler();
}

// Bytes go out in pieces of StreamChunkBytes, e.g. 150 KiB as 64, 64 and 22 KiB. Each piece waits
// only until fewer than StreamBufferedBytes are queued, so the queue can exceed that by up to one
// piece.
Expected<void> StreamedExchange::writeBody(std::string_view bytes)
{
    if (!m_begun)
        return failure(codes::InternalError, "the answer was not begun");
    while (!bytes.empty()) {
        const std::string_view piece = bytes.substr(0, StreamChunkBytes);
        std::unique_lock lock(m_pipe->mutex);
        const bool room = m_pipe->changed.wait_for(lock, m_stallLimit, [&] {
            return m_pipe->outgoingFailure || m_pipe->outgoingBytes < StreamBufferedBytes;
        });
        // A recorded failure wins over a time-out, so the caller gets the real reason.
        if (m_pipe->outgoingFailure)
            return *m_pipe->outgoingFailure;
        if (!room)
            return failure("RESPONSE_INTERRUPTED", "the client stopped taking the answer");
        m_pipe->outgoing.emplace_back(piece);
        m_pipe->outgoingBytes += piece.size();
        lock.unlock();
        // The pump is called after unlocking, since the connection's side may take the same mutex.
        m_connection->pumpAnswer();
        bytes.remove_prefix(piece.size());
    }
    return {};
}

// Does nothing before the answer began or after it finished, so repeated calls are harmless.
void StreamedExchange::endBody()
{
    {
        std::lock_guard lock(m_pipe->mutex);
        if (!m_begun || m_pipe->finished)
            return;
        m_pipe->outgoingEnded = true;
        m_pipe->finished = true;
    }
    m_connection->pumpAnswer();
}

} // namespace brivane::server::detail
