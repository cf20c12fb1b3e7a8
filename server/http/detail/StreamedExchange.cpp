#include "StreamedExchange.h"

#include <algorithm>
#include <cstring>

namespace brivane::server::detail {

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

StreamedExchange::~StreamedExchange()
{
    std::lock_guard lock(m_pipe->mutex);
    if (!m_pipe->finished)
        m_connection->abandonStream();
}

Expected<std::size_t> StreamedExchange::readBody(char *buffer, std::size_t capacity)
{
    if (capacity == 0)
        return failure(codes::InvalidArgument, "no room to read into");
    std::unique_lock lock(m_pipe->mutex);
    const auto ready = [&] {
        return !m_pipe->incoming.empty() || m_pipe->incomingFailure || m_pipe->incomingEnded;
    };
    if (!ready()) {
        lock.unlock();
        m_connection->wantBody();
        lock.lock();
        if (!m_pipe->changed.wait_for(lock, m_stallLimit, ready))
            return failure("REQUEST_INTERRUPTED", "the request body stopped arriving");
    }
    if (!m_pipe->incoming.empty()) {
        std::string &front = m_pipe->incoming.front();
        const std::size_t count = std::min(capacity, front.size() - m_offset);
        std::memcpy(buffer, front.data() + m_offset, count);
        m_offset += count;
        if (m_offset == front.size()) {
            m_pipe->incomingBytes -= front.size();
            m_pipe->incoming.pop_front();
            m_offset = 0;
            lock.unlock();
            m_connection->wantBody();
        }
        return count;
    }
    if (m_pipe->incomingFailure)
        return *m_pipe->incomingFailure;
    return std::size_t {0};
}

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
        if (m_pipe->outgoingFailure)
            return *m_pipe->outgoingFailure;
        if (!room)
            return failure("RESPONSE_INTERRUPTED", "the client stopped taking the answer");
        m_pipe->outgoing.emplace_back(piece);
        m_pipe->outgoingBytes += piece.size();
        lock.unlock();
        m_connection->pumpAnswer();
        bytes.remove_prefix(piece.size());
    }
    return {};
}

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
