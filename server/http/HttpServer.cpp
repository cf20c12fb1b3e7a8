// The listener: HTTP/1.1 sessions, streamed bodies and WebSocket upgrades (Boost.Beast stays in here and in
// detail/).
#include "HttpServer.h"

#include "Envelope.h"
#include "core/Log.h"
#include "core/Text.h"
#include "detail/WebSocketSession.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace brivane::server {

std::string BoundAddress::url() const
{
    const bool ipv6 = host.find(':') != std::string::npos;
    return "http://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

namespace {

constexpr std::chrono::seconds LingerTime {2};
constexpr std::size_t MaxLingerBytes = 8 * 1024 * 1024;
constexpr std::size_t MaxLoggedPathBytes = 200;

// Streamed bodies move in pieces of this size, with at most this much waiting per direction.
constexpr std::size_t StreamChunkBytes = 64 * 1024;
constexpr std::size_t StreamBufferedBytes = 1024 * 1024;
// A worker waiting on a streamed exchange gives up after the request time-out and this.
constexpr std::chrono::seconds StreamStallMargin {5};

class Session;
class Listener;

// What the listener and the worker thread of a streamed exchange share.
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

    bool answered = false; // respond() or beginBody() was called
    bool finished = false; // respond() or endBody() was called
};

struct ServerCore
{
    explicit ServerCore(HttpServerOptions opts)
        : options(opts), ioc(std::max(1, opts.threads)), drainTimer(ioc)
    {
    }

    HttpServerOptions options;
    // Declared before the io_context: handlers destroyed with it release sessions, which unregister here.
    std::mutex sessionsMutex;
    std::unordered_map<const Session *, std::weak_ptr<Session>> sessions;
    std::unordered_map<const void *, std::weak_ptr<detail::WebSocketSession>> webSockets;
    net::io_context ioc;
    std::atomic<bool> stopRequested {false};
    std::atomic<bool> stopping {false};
    std::vector<std::shared_ptr<Listener>> listeners;
    net::signal_set *signals = nullptr;
    net::steady_timer drainTimer;
    std::chrono::steady_clock::time_point drainDeadline;

    void registerSession(const Session *session, std::weak_ptr<Session> weak)
    {
        std::lock_guard lock(sessionsMutex);
        sessions.emplace(session, std::move(weak));
    }
    void unregisterSession(const Session *session)
    {
        std::lock_guard lock(sessionsMutex);
        sessions.erase(session);
    }
    void registerWebSocket(const std::shared_ptr<detail::WebSocketSession> &socket)
    {
        std::lock_guard lock(sessionsMutex);
        webSockets.emplace(socket.get(), socket);
        socket->onDestroyed = [this, key = static_cast<const void *>(socket.get())] {
            std::lock_guard lock(sessionsMutex);
            webSockets.erase(key);
        };
    }
    std::size_t sessionCount()
    {
        std::lock_guard lock(sessionsMutex);
        return sessions.size() + webSockets.size();
    }
    std::vector<std::shared_ptr<detail::WebSocketSession>> liveWebSockets()
    {
        std::lock_guard lock(sessionsMutex);
        std::vector<std::shared_ptr<detail::WebSocketSession>> live;
        for (auto &[key, weak] : webSockets) {
            if (auto socket = weak.lock())
                live.push_back(std::move(socket));
        }
        return live;
    }
    std::vector<std::shared_ptr<Session>> liveSessions()
    {
        std::lock_guard lock(sessionsMutex);
        std::vector<std::shared_ptr<Session>> live;
        for (auto &[key, weak] : sessions) {
            if (auto session = weak.lock())
                live.push_back(std::move(session));
        }
        return live;
    }

    // Streamed exchanges whose workers may be waiting: when the server stops for good, they are told.
    std::mutex pipesMutex;
    std::vector<std::weak_ptr<StreamPipe>> pipes;

    void registerPipe(const std::shared_ptr<StreamPipe> &pipe)
    {
        std::lock_guard lock(pipesMutex);
        std::erase_if(pipes, [](const std::weak_ptr<StreamPipe> &weak) { return weak.expired(); });
        pipes.push_back(pipe);
    }
    void failOpenPipes()
    {
        std::vector<std::shared_ptr<StreamPipe>> open;
        {
            std::lock_guard lock(pipesMutex);
            for (auto &weak : pipes)
                if (auto pipe = weak.lock())
                    open.push_back(std::move(pipe));
            pipes.clear();
        }
        for (const auto &pipe : open) {
            {
                std::lock_guard lock(pipe->mutex);
                const Failure stopped = failure("SERVER_STOPPING", "the server is stopping");
                if (!pipe->incomingFailure && !pipe->incomingEnded)
                    pipe->incomingFailure = stopped;
                if (!pipe->outgoingFailure)
                    pipe->outgoingFailure = stopped;
            }
            pipe->changed.notify_all();
        }
    }

    void beginShutdown();
    void awaitDrain();
};

HttpMethod methodFrom(http::verb verb)
{
    switch (verb) {
    case http::verb::get:
        return HttpMethod::Get;
    case http::verb::head:
        return HttpMethod::Head;
    case http::verb::post:
        return HttpMethod::Post;
    case http::verb::put:
        return HttpMethod::Put;
    case http::verb::delete_:
        return HttpMethod::Delete;
    case http::verb::patch:
        return HttpMethod::Patch;
    case http::verb::options:
        return HttpMethod::Options;
    default:
        return HttpMethod::Other;
    }
}

std::string peerAddress(const tcp::socket &socket)
{
    beast::error_code ec;
    const tcp::endpoint endpoint = socket.remote_endpoint(ec);
    if (ec)
        return {};
    net::ip::address address = endpoint.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
    return address.to_string();
}

class Session : public std::enable_shared_from_this<Session>
{
public:
    Session(tcp::socket &&socket, ServerCore &core, const Router &router, std::string listener)
        : m_clientAddress(peerAddress(socket)), m_stream(std::move(socket)), m_core(core), m_router(router),
          m_listener(std::move(listener))
    {
    }

    ~Session() { m_core.unregisterSession(this); }

    void start()
    {
        m_core.registerSession(this, weak_from_this());
        net::dispatch(m_stream.get_executor(),
                      beast::bind_front_handler(&Session::readHeader, shared_from_this()));
    }

    // For the streamed exchange's worker thread; each hands over to the strand.
    void wantBody()
    {
        net::post(m_stream.get_executor(), [self = shared_from_this()] { self->readBodyChunk(); });
    }
    void answerStream(HttpResponse response)
    {
        net::post(m_stream.get_executor(), [self = shared_from_this(), response = std::move(response)]() mutable {
            self->answerStreamNow(std::move(response));
        });
    }
    void beginStreamedAnswer(HttpResponse head, std::uint64_t length)
    {
        net::post(m_stream.get_executor(), [self = shared_from_this(), head = std::move(head), length]() mutable {
            self->beginStreamedAnswerNow(std::move(head), length);
        });
    }
    void pumpAnswer()
    {
        net::post(m_stream.get_executor(), [self = shared_from_this()] { self->pumpOut(); });
    }
    void abandonStream()
    {
        net::post(m_stream.get_executor(), [self = shared_from_this()] {
            log::warn("stream_abandoned", {{"path", self->m_request.path.substr(0, MaxLoggedPathBytes)}});
            self->closeNow();
        });
    }

    // Called at shutdown: a connection that waits for its next request is closed now; one in the middle of a
    // request finishes it and closes afterwards.
    void closeIfIdle()
    {
        net::dispatch(m_stream.get_executor(), [self = shared_from_this()] {
            if (self->m_idle)
                self->closeNow();
        });
    }

private:
    void readHeader()
    {
        if (m_core.stopping) {
            closeNow();
            return;
        }
        m_bodyParser.reset();
        m_pipe.reset();
        m_deferredAnswer.reset();
        m_deferredStart.reset();
        m_parser.emplace();
        m_parser->header_limit(static_cast<std::uint32_t>(m_core.options.maxHeaderBytes));
        // The route decides the body limit once the header is known. (Not boost::none: this Beast compares a
        // Content-Length against an empty limit as "larger".)
        m_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        m_idle = true;
        m_stream.expires_after(m_core.options.idleTimeout);
        http::async_read_header(m_stream, m_buffer, *m_parser,
                                beast::bind_front_handler(&Session::onHeader, shared_from_this()));
    }

    void onHeader(beast::error_code ec, std::size_t)
    {
        m_idle = false;
        if (ec) {
            onReadError(ec);
            return;
        }
        m_started = std::chrono::steady_clock::now();
        const auto &header = m_parser->get();
        const std::string_view target(header.target().data(), header.target().size());
        const std::size_t question = target.find('?');
        m_request = HttpRequest {};
        m_request.method = methodFrom(header.method());
        m_request.path = std::string(target.substr(0, question));
        if (question != std::string_view::npos)
            m_request.rawQuery = std::string(target.substr(question + 1));
        m_request.clientAddress = m_clientAddress;

        m_match = m_router.match(m_request.method, m_request.path);
        if (!m_match.route) {
            respond(Router::unmatched(m_match), !m_parser->is_done() || !header.keep_alive());
            return;
        }
        m_bodyLimit = m_router.maxBodyBytes(m_match);
        if (const auto length = m_parser->content_length(); length && *length > m_bodyLimit) {
            respond(tooLarge(), true);
            return;
        }
        m_parser->body_limit(m_bodyLimit);

        const bool streamed = m_router.isStream(m_match);
        const auto expect = header[http::field::expect];
        if (beast::iequals(expect, "100-continue") && !m_parser->is_done()) {
            auto interim = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
            m_stream.expires_after(m_core.options.requestTimeout);
            http::async_write(
                m_stream, *interim,
                [self = shared_from_this(), interim, streamed](beast::error_code writeError, std::size_t) {
                    if (writeError)
                        self->closeNow();
                    else if (streamed)
                        self->startStream();
                    else
                        self->readBody();
                });
            return;
        }
        if (streamed)
            startStream();
        else
            readBody();
    }

    void startStream();

    // Reads the next piece of a streamed request body, unless enough is waiting for the worker already.
    void readBodyChunk()
    {
        if (!m_pipe || !m_bodyParser || m_bodyReading || m_bodyParser->is_done())
            return;
        {
            std::lock_guard lock(m_pipe->mutex);
            if (m_pipe->incomingFailure || m_pipe->answered || m_pipe->incomingBytes >= StreamBufferedBytes)
                return;
        }
        m_bodyChunk.resize(StreamChunkBytes);
        auto &body = m_bodyParser->get().body();
        body.data = m_bodyChunk.data();
        body.size = m_bodyChunk.size();
        body.more = true;
        m_bodyReading = true;
        m_stream.expires_after(m_core.options.requestTimeout);
        http::async_read(m_stream, m_buffer, *m_bodyParser,
                         beast::bind_front_handler(&Session::onBodyChunk, shared_from_this()));
    }

    void onBodyChunk(beast::error_code ec, std::size_t)
    {
        m_bodyReading = false;
        if (ec == http::error::need_buffer)
            ec = {};
        const std::size_t filled = m_bodyChunk.size() - m_bodyParser->get().body().size;
        {
            std::lock_guard lock(m_pipe->mutex);
            if (ec == http::error::body_limit) {
                m_pipe->incomingFailure = tooLargeFailure();
            } else if (ec) {
                m_pipe->incomingFailure =
                    failure("REQUEST_INTERRUPTED", "the request body stopped arriving: " + ec.message());
            } else {
                if (filled > 0) {
                    m_pipe->incoming.emplace_back(m_bodyChunk.data(), filled);
                    m_pipe->incomingBytes += filled;
                }
                m_pipe->incomingEnded = m_bodyParser->is_done();
            }
        }
        m_pipe->changed.notify_all();
        if (m_deferredAnswer) {
            HttpResponse answer = std::move(*m_deferredAnswer);
            m_deferredAnswer.reset();
            answerStreamNow(std::move(answer));
        } else if (m_deferredStart) {
            auto [head, length] = std::move(*m_deferredStart);
            m_deferredStart.reset();
            beginStreamedAnswerNow(std::move(head), length);
        } else if (!ec) {
            readBodyChunk();
        }
    }

    // True when the connection must close after the answer of a streamed exchange.
    bool streamMustClose() const
    {
        return !m_bodyParser || !m_bodyParser->is_done() || !m_bodyParser->get().keep_alive() ||
               m_core.stopping;
    }

    void answerStreamNow(HttpResponse response)
    {
        if (m_bodyReading) { // one read at a time: answer once it is back
            m_deferredAnswer = std::move(response);
            return;
        }
        respond(std::move(response), streamMustClose());
    }

    void beginStreamedAnswerNow(HttpResponse head, std::uint64_t length)
    {
        if (m_bodyReading) {
            m_deferredStart.emplace(std::move(head), length);
            return;
        }
        m_closeAfterWrite = streamMustClose();
        m_streamResponse.emplace(static_cast<http::status>(head.status), 11);
        m_streamResponse->set(http::field::server, "brivane-server");
        if (!head.contentType.empty())
            m_streamResponse->set(http::field::content_type, head.contentType);
        m_streamResponse->set("X-Content-Type-Options", "nosniff");
        for (const HttpHeader &header : head.headers)
            m_streamResponse->insert(header.name, header.value);
        m_streamResponse->content_length(length);
        m_streamResponse->keep_alive(!m_closeAfterWrite);
        m_streamResponse->body().data = nullptr;
        m_streamResponse->body().size = 0;
        m_streamResponse->body().more = true;
        m_streamSerializer.emplace(*m_streamResponse);
        m_streamLength = length;
        m_streamSent = 0;
        logRequest(head.status, head.userIdForLog);
        m_outWriting = true;
        m_stream.expires_after(m_core.options.requestTimeout);
        http::async_write_header(m_stream, *m_streamSerializer,
                                 [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                     self->m_outWriting = false;
                                     if (ec) {
                                         self->failAnswer(ec);
                                         return;
                                     }
                                     self->pumpOut();
                                 });
    }

    // Writes the next piece the worker handed over, or finishes the answer once it said it ended.
    void pumpOut()
    {
        if (!m_streamSerializer || m_outWriting || !m_pipe)
            return;
        const std::string *front = nullptr;
        bool ended = false;
        {
            std::lock_guard lock(m_pipe->mutex);
            if (!m_pipe->outgoing.empty())
                front = &m_pipe->outgoing.front(); // only this strand takes pieces off the front
            ended = m_pipe->outgoingEnded;
        }
        if (!front) {
            if (ended)
                finishStreamedAnswer();
            return;
        }
        auto &body = m_streamResponse->body();
        body.data = const_cast<char *>(front->data());
        body.size = front->size();
        body.more = true;
        m_outWriting = true;
        m_stream.expires_after(m_core.options.requestTimeout);
        http::async_write(m_stream, *m_streamSerializer,
                          [self = shared_from_this(), size = front->size()](beast::error_code ec, std::size_t) {
                              self->m_outWriting = false;
                              if (ec == http::error::need_buffer)
                                  ec = {};
                              if (ec) {
                                  self->failAnswer(ec);
                                  return;
                              }
                              {
                                  std::lock_guard lock(self->m_pipe->mutex);
                                  self->m_pipe->outgoing.pop_front();
                                  self->m_pipe->outgoingBytes -= size;
                              }
                              self->m_pipe->changed.notify_all();
                              self->m_streamSent += size;
                              self->pumpOut();
                          });
    }

    void finishStreamedAnswer()
    {
        if (m_streamSent != m_streamLength) {
            // A short body must not look complete: the client sees the connection end early instead.
            log::warn("stream_short", {{"path", m_request.path.substr(0, MaxLoggedPathBytes)},
                                       {"announced", std::to_string(m_streamLength)},
                                       {"sent", std::to_string(m_streamSent)}});
            closeNow();
            return;
        }
        auto &body = m_streamResponse->body();
        body.data = nullptr;
        body.size = 0;
        body.more = false;
        m_outWriting = true;
        m_stream.expires_after(m_core.options.requestTimeout);
        http::async_write(m_stream, *m_streamSerializer,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              self->m_outWriting = false;
                              self->m_streamSerializer.reset();
                              self->m_streamResponse.reset();
                              if (ec && ec != http::error::need_buffer) {
                                  self->closeNow();
                                  return;
                              }
                              self->onWrite({}, 0);
                          });
    }

    void failAnswer(beast::error_code ec)
    {
        if (m_pipe) {
            {
                std::lock_guard lock(m_pipe->mutex);
                m_pipe->outgoingFailure =
                    failure("RESPONSE_INTERRUPTED", "the client stopped taking the answer: " + ec.message());
            }
            m_pipe->changed.notify_all();
        }
        closeNow();
    }

    void readBody()
    {
        m_stream.expires_after(m_core.options.requestTimeout);
        http::async_read(m_stream, m_buffer, *m_parser,
                         beast::bind_front_handler(&Session::onBody, shared_from_this()));
    }

    void onBody(beast::error_code ec, std::size_t)
    {
        if (ec == http::error::body_limit) {
            respond(tooLarge(), true);
            return;
        }
        if (ec) {
            onReadError(ec);
            return;
        }
        http::request<http::string_body> message = m_parser->release();
        for (const auto &field : message) {
            m_request.headers.push_back(
                {asciiLower(std::string_view(field.name_string().data(), field.name_string().size())),
                 std::string(field.value().data(), field.value().size())});
        }
        if (m_router.isWebSocket(m_match)) {
            upgrade(std::move(message));
            return;
        }
        m_request.body = std::move(message.body());
        const bool closeAfter = !message.keep_alive();
        // A plain handler answers right here on the strand; an asynchronous one later from its own thread,
        // and the answer is taken back onto the strand. Nothing else is read meanwhile, so the request
        // stays as it is until then.
        m_router.dispatch(m_match, m_request, [self = shared_from_this(), closeAfter](HttpResponse response) {
            net::dispatch(self->m_stream.get_executor(),
                          [self, closeAfter, response = std::move(response)]() mutable {
                              self->m_request.body.clear();
                              self->respond(std::move(response), closeAfter);
                          });
        });
    }

    void upgrade(http::request<http::string_body> message)
    {
        if (!websocket::is_upgrade(message)) {
            respond(envelopeError(426, codes::InvalidArgument, "This address takes WebSocket connections only")
                        .withHeader("Upgrade", "websocket"),
                    true);
            return;
        }
        logRequest(101, {});
        auto socket = std::make_shared<detail::WebSocketSession>(std::move(m_stream), m_bodyLimit);
        m_core.registerWebSocket(socket);
        socket->accept(std::move(message),
                       [router = &m_router, match = m_match, request = m_request](
                           std::shared_ptr<detail::WebSocketSession> accepted) mutable {
                           if (!router->dispatchWebSocket(match, request, accepted))
                               accepted->close();
                       });
        // This session ends here: the socket belongs to the WebSocket now.
    }

    void onReadError(beast::error_code ec)
    {
        // A malformed request gets an answer; a closed, reset or timed-out connection just ends.
        if (ec.category() == http::make_error_code(http::error::bad_target).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message) {
            const bool tooBig = ec == http::error::header_limit;
            m_request = HttpRequest {};
            m_request.clientAddress = m_clientAddress;
            m_started = std::chrono::steady_clock::now();
            respond(envelopeError(tooBig ? 431 : 400, codes::InvalidArgument,
                                  tooBig ? "Request header too large" : "Malformed HTTP request"),
                    true);
            return;
        }
        closeNow();
    }

    Failure tooLargeFailure() const
    {
        return failure(codes::PayloadTooLarge,
                       "The request body is larger than " + std::to_string(m_bodyLimit) + " bytes");
    }

    HttpResponse tooLarge() const
    {
        return envelopeError(413, codes::PayloadTooLarge,
                             "The request body is larger than " + std::to_string(m_bodyLimit) + " bytes");
    }

    void respond(HttpResponse response, bool closeAfter)
    {
        m_closeAfterWrite = closeAfter || m_core.stopping;
        write(std::move(response));
    }

    void write(HttpResponse response)
    {
        auto message = std::make_shared<http::response<http::string_body>>(
            static_cast<http::status>(response.status), 11);
        message->set(http::field::server, "brivane-server");
        if (!response.contentType.empty())
            message->set(http::field::content_type, response.contentType);
        message->set("X-Content-Type-Options", "nosniff");
        for (const HttpHeader &header : response.headers)
            message->insert(header.name, header.value);
        message->body() = std::move(response.body);
        message->keep_alive(!m_closeAfterWrite);
        message->prepare_payload();

        logRequest(response.status, response.userIdForLog);
        m_response = message;
        m_stream.expires_after(m_core.options.requestTimeout);
        http::async_write(m_stream, *m_response,
                          beast::bind_front_handler(&Session::onWrite, shared_from_this()));
    }

    void onWrite(beast::error_code ec, std::size_t)
    {
        m_response.reset();
        if (ec) {
            closeNow();
            return;
        }
        if (m_closeAfterWrite || m_core.stopping) {
            lingerAndClose();
            return;
        }
        readHeader();
    }

    // Closing right after an early answer (413 before the body was read) would reset the connection and could
    // throw the answer away at the client; so we stop sending, read and drop what still comes for a moment,
    // and close then.
    void lingerAndClose()
    {
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        m_stream.expires_after(LingerTime);
        drain();
    }

    void drain()
    {
        m_stream.async_read_some(net::buffer(m_drainBuffer),
                                 [self = shared_from_this()](beast::error_code ec, std::size_t bytes) {
                                     self->m_drained += bytes;
                                     if (ec || self->m_drained > MaxLingerBytes)
                                         self->closeNow();
                                     else
                                         self->drain();
                                 });
    }

    void closeNow()
    {
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        m_stream.socket().close(ignored);
    }

    void logRequest(int status, const std::string &userId) const
    {
        using namespace std::chrono;
        const auto elapsed = duration_cast<milliseconds>(steady_clock::now() - m_started).count();
        std::string path = m_request.path.substr(0, MaxLoggedPathBytes);
        log::info("http_request",
                  {{"listener", m_listener},
                   {"method", std::string(methodName(m_request.method))},
                   {"path", std::move(path)},
                   {"status", std::to_string(status)},
                   {"duration_ms", std::to_string(elapsed)},
                   {"client", m_clientAddress},
                   {"user", userId.empty() ? "-" : userId}});
    }

    std::string m_clientAddress;
    beast::tcp_stream m_stream;
    ServerCore &m_core;
    const Router &m_router;
    std::string m_listener;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::shared_ptr<http::response<http::string_body>> m_response;
    HttpRequest m_request;
    Router::Match m_match;
    std::size_t m_bodyLimit = 0;
    bool m_idle = false;
    bool m_closeAfterWrite = false;
    std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
    std::array<char, 16 * 1024> m_drainBuffer {};
    std::size_t m_drained = 0;

    // A streamed exchange (strand only, apart from the pipe).
    std::optional<http::request_parser<http::buffer_body>> m_bodyParser;
    std::shared_ptr<StreamPipe> m_pipe;
    std::string m_bodyChunk;
    bool m_bodyReading = false;
    std::optional<HttpResponse> m_deferredAnswer;
    std::optional<std::pair<HttpResponse, std::uint64_t>> m_deferredStart;
    std::optional<http::response<http::buffer_body>> m_streamResponse;
    std::optional<http::response_serializer<http::buffer_body>> m_streamSerializer;
    bool m_outWriting = false;
    std::uint64_t m_streamLength = 0;
    std::uint64_t m_streamSent = 0;
};

// The worker's side of a streamed exchange.
class SessionExchange final : public StreamExchange
{
public:
    SessionExchange(std::shared_ptr<Session> session, std::shared_ptr<StreamPipe> pipe,
                    std::optional<std::uint64_t> announced, std::chrono::seconds stallLimit)
        : m_session(std::move(session)), m_pipe(std::move(pipe)), m_announced(announced),
          m_stallLimit(stallLimit)
    {
    }

    ~SessionExchange() override
    {
        std::lock_guard lock(m_pipe->mutex);
        if (!m_pipe->finished)
            m_session->abandonStream();
    }

    Expected<std::size_t> readBody(char *buffer, std::size_t capacity) override
    {
        if (capacity == 0)
            return failure(codes::InvalidArgument, "no room to read into");
        std::unique_lock lock(m_pipe->mutex);
        const auto ready = [&] {
            return !m_pipe->incoming.empty() || m_pipe->incomingFailure || m_pipe->incomingEnded;
        };
        if (!ready()) {
            lock.unlock();
            m_session->wantBody();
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
                m_session->wantBody();
            }
            return count;
        }
        if (m_pipe->incomingFailure)
            return *m_pipe->incomingFailure;
        return std::size_t {0};
    }

    std::optional<std::uint64_t> announcedBodyLength() const override { return m_announced; }

    void respond(HttpResponse response) override
    {
        {
            std::lock_guard lock(m_pipe->mutex);
            if (m_pipe->answered)
                return;
            m_pipe->answered = true;
            m_pipe->finished = true;
        }
        m_session->answerStream(std::move(response));
    }

    Expected<void> beginBody(HttpResponse head, std::uint64_t contentLength) override
    {
        {
            std::lock_guard lock(m_pipe->mutex);
            if (m_pipe->answered)
                return failure(codes::InternalError, "the exchange was answered already");
            m_pipe->answered = true;
        }
        m_begun = true;
        m_session->beginStreamedAnswer(std::move(head), contentLength);
        return {};
    }

    Expected<void> writeBody(std::string_view bytes) override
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
            m_session->pumpAnswer();
            bytes.remove_prefix(piece.size());
        }
        return {};
    }

    void endBody() override
    {
        {
            std::lock_guard lock(m_pipe->mutex);
            if (!m_begun || m_pipe->finished)
                return;
            m_pipe->outgoingEnded = true;
            m_pipe->finished = true;
        }
        m_session->pumpAnswer();
    }

private:
    std::shared_ptr<Session> m_session;
    std::shared_ptr<StreamPipe> m_pipe;
    std::optional<std::uint64_t> m_announced;
    std::chrono::seconds m_stallLimit;
    std::size_t m_offset = 0; // into the front incoming piece
    bool m_begun = false;
};

void Session::startStream()
{
    const auto &header = m_parser->get();
    for (const auto &field : header) {
        m_request.headers.push_back(
            {asciiLower(std::string_view(field.name_string().data(), field.name_string().size())),
             std::string(field.value().data(), field.value().size())});
    }
    std::optional<std::uint64_t> announced;
    if (const auto length = m_parser->content_length())
        announced = *length;
    m_bodyParser.emplace(std::move(*m_parser));
    m_parser.reset();
    m_bodyParser->body_limit(m_bodyLimit);
    m_pipe = std::make_shared<StreamPipe>();
    m_pipe->incomingEnded = m_bodyParser->is_done();
    m_core.registerPipe(m_pipe);
    auto exchange = std::make_shared<SessionExchange>(shared_from_this(), m_pipe, announced,
                                                      m_core.options.requestTimeout + StreamStallMargin);
    m_router.dispatchStream(m_match, m_request, exchange);
}

class Listener : public std::enable_shared_from_this<Listener>
{
public:
    Listener(ServerCore &core, const Router &router, std::string name)
        : m_core(core), m_router(router), m_name(std::move(name)), m_acceptor(net::make_strand(core.ioc)),
          m_retry(m_acceptor.get_executor())
    {
    }

    Expected<BoundAddress> bind(const std::string &host, std::uint16_t port)
    {
        const auto refused = [&](const std::string &what, const beast::error_code &ec) {
            return failure("LISTEN_FAILED",
                           "cannot listen on " + host + ":" + std::to_string(port) + ": " + what +
                               (ec ? " (" + ec.message() + ")" : ""));
        };
        beast::error_code ec;
        tcp::resolver resolver(m_core.ioc);
        const auto results = resolver.resolve(host, std::to_string(port),
                                              tcp::resolver::passive | tcp::resolver::numeric_service, ec);
        if (ec || results.empty())
            return refused("cannot resolve the host", ec);
        const tcp::endpoint endpoint = results.begin()->endpoint();
        m_acceptor.open(endpoint.protocol(), ec);
        if (ec)
            return refused("cannot open a socket", ec);
        m_acceptor.set_option(net::socket_base::reuse_address(true), ec);
        m_acceptor.bind(endpoint, ec);
        if (ec)
            return refused("cannot bind", ec);
        m_acceptor.listen(net::socket_base::max_listen_connections, ec);
        if (ec)
            return refused("cannot listen", ec);
        const tcp::endpoint local = m_acceptor.local_endpoint(ec);
        if (ec)
            return refused("cannot read the bound address", ec);
        return BoundAddress {local.address().to_string(), local.port()};
    }

    void start()
    {
        net::dispatch(m_acceptor.get_executor(),
                      beast::bind_front_handler(&Listener::accept, shared_from_this()));
    }

    void close()
    {
        net::dispatch(m_acceptor.get_executor(), [self = shared_from_this()] {
            beast::error_code ignored;
            self->m_acceptor.close(ignored);
            self->m_retry.cancel();
        });
    }

private:
    void accept()
    {
        if (!m_acceptor.is_open())
            return;
        m_acceptor.async_accept(net::make_strand(m_core.ioc),
                                beast::bind_front_handler(&Listener::onAccept, shared_from_this()));
    }

    void onAccept(beast::error_code ec, tcp::socket socket)
    {
        if (!m_acceptor.is_open() || m_core.stopping)
            return;
        if (ec) {
            if (ec == net::error::operation_aborted)
                return;
            // Out of descriptors and the like: wait a little instead of spinning.
            log::warn("accept_failed", {{"listener", m_name}, {"error", ec.message()}});
            m_retry.expires_after(std::chrono::milliseconds(100));
            m_retry.async_wait([self = shared_from_this()](beast::error_code waitError) {
                if (!waitError)
                    self->accept();
            });
            return;
        }
        std::make_shared<Session>(std::move(socket), m_core, m_router, m_name)->start();
        accept();
    }

    ServerCore &m_core;
    const Router &m_router;
    std::string m_name;
    tcp::acceptor m_acceptor;
    net::steady_timer m_retry;
};

void ServerCore::beginShutdown()
{
    if (stopping.exchange(true))
        return;
    if (signals) {
        beast::error_code ignored;
        signals->cancel(ignored);
    }
    for (const auto &listener : listeners)
        listener->close();
    for (const auto &session : liveSessions())
        session->closeIfIdle();
    for (const auto &socket : liveWebSockets())
        socket->close();
    drainDeadline = std::chrono::steady_clock::now() + options.shutdownGrace;
    awaitDrain();
}

void ServerCore::awaitDrain()
{
    if (sessionCount() == 0)
        return; // nothing left to run: the threads return from ioc.run() by themselves
    if (std::chrono::steady_clock::now() >= drainDeadline) {
        log::warn("shutdown_forced", {{"open_connections", std::to_string(sessionCount())}});
        failOpenPipes();
        ioc.stop();
        return;
    }
    drainTimer.expires_after(std::chrono::milliseconds(50));
    drainTimer.async_wait([this](beast::error_code ec) {
        if (!ec)
            awaitDrain();
    });
}

} // namespace

struct HttpServer::Impl
{
    explicit Impl(HttpServerOptions options) : core(options) { }
    ServerCore core;
};

HttpServer::HttpServer(HttpServerOptions options) : m_impl(std::make_unique<Impl>(options))
{
}

HttpServer::~HttpServer()
{
    // Handlers still queued hold sessions that refer to the core; drop them before the core goes.
    m_impl->core.ioc.stop();
    m_impl->core.listeners.clear();
}

Expected<BoundAddress> HttpServer::listen(std::string name, const std::string &host, std::uint16_t port,
                                          const Router &router)
{
    auto listener = std::make_shared<Listener>(m_impl->core, router, std::move(name));
    auto bound = listener->bind(host, port);
    if (!bound)
        return bound.error();
    m_impl->core.listeners.push_back(std::move(listener));
    return bound;
}

void HttpServer::run()
{
    ServerCore &core = m_impl->core;
    net::signal_set signals(core.ioc, SIGINT, SIGTERM);
    core.signals = &signals;
    signals.async_wait([this](beast::error_code ec, int signal) {
        if (ec)
            return;
        log::info("shutdown", {{"signal", signal == SIGINT ? "SIGINT" : "SIGTERM"}});
        stop();
    });
    for (const auto &listener : core.listeners)
        listener->start();

    const auto runLoop = [&core] {
        for (;;) {
            try {
                core.ioc.run();
                return;
            } catch (const std::exception &error) {
                log::error("io_exception", {{"what", error.what()}});
            }
        }
    };
    std::vector<std::thread> threads;
    for (int i = 1; i < core.options.threads; ++i)
        threads.emplace_back(runLoop);
    runLoop();
    for (std::thread &thread : threads)
        thread.join();
    core.failOpenPipes(); // nothing serves them any more
    core.signals = nullptr;
}

void HttpServer::stop()
{
    ServerCore &core = m_impl->core;
    if (core.stopRequested.exchange(true))
        return;
    net::post(core.ioc, [&core] { core.beginShutdown(); });
}

} // namespace brivane::server
