// One connection's HTTP/1.1 requests: plain and asynchronous answers, streamed bodies both ways, and the
// hand-over to a WebSocket.
#include "HttpSession.h"

#include "StreamedExchange.h"
#include "WebSocketSession.h"
#include "core/Log.h"
#include "core/Text.h"
#include "http/Envelope.h"

#include <array>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <limits>
#include <optional>

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

namespace brivane::server::detail {

namespace {

constexpr std::chrono::seconds LingerTime {2};
constexpr std::size_t MaxLingerBytes = 8 * 1024 * 1024;
constexpr std::size_t MaxLoggedPathBytes = 200;
// What the wait for a kept-alive connection's next request reads at most.
constexpr std::size_t FirstReadBytes = 4096;
// A worker waiting on a streamed exchange gives up after the request time-out and this.
constexpr std::chrono::seconds StreamStallMargin {5};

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

} // namespace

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

namespace {

template<class Fields> void copyHeaders(const Fields &fields, std::vector<HttpHeader> &into)
{
    for (const auto &field : fields) {
        into.push_back({asciiLower(std::string_view(field.name_string().data(), field.name_string().size())),
                        std::string(field.value().data(), field.value().size())});
    }
}

template<class Stream>
class HttpSession final : public IdleClosable,
                          public ExchangeConnection,
                          public std::enable_shared_from_this<HttpSession<Stream>>
{
public:
    HttpSession(Stream &&stream, ConnectionSlot slot, ServerCore &core, const Router &router,
                std::string listener)
        : m_peerAddress(peerAddress(beast::get_lowest_layer(stream).socket())), m_stream(std::move(stream)),
          m_slot(std::move(slot)), m_core(core), m_router(router), m_listener(std::move(listener))
    {
    }

    ~HttpSession() override { m_core.unregisterSession(this); }

    void start()
    {
        m_core.registerSession(this, std::weak_ptr<IdleClosable>(self()));
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            // The handshake counts as part of the first request's header.
            net::dispatch(m_stream.get_executor(), [self = self()] {
                self->m_idle = true;
                self->tcp().expires_after(self->m_core.options.headerTimeout);
                self->m_stream.async_handshake(net::ssl::stream_base::server, [self](beast::error_code ec) {
                    if (ec)
                        self->closeNow();
                    else
                        self->readHeader();
                });
            });
        } else {
            net::dispatch(m_stream.get_executor(), [self = self()] { self->readHeader(); });
        }
    }

    // For the streamed exchange's worker thread; each hands over to the strand.
    void wantBody() override
    {
        net::post(m_stream.get_executor(), [self = self()] { self->readBodyChunk(); });
    }
    void answerStream(HttpResponse response) override
    {
        net::post(m_stream.get_executor(), [self = self(), response = std::move(response)]() mutable {
            self->answerStreamNow(std::move(response));
        });
    }
    void beginStreamedAnswer(HttpResponse head, std::optional<std::uint64_t> length) override
    {
        net::post(m_stream.get_executor(), [self = self(), head = std::move(head), length]() mutable {
            self->beginStreamedAnswerNow(std::move(head), length);
        });
    }
    void pumpAnswer() override
    {
        net::post(m_stream.get_executor(), [self = self()] { self->pumpOut(); });
    }
    void abandonStream() override
    {
        net::post(m_stream.get_executor(), [self = self()] {
            log::warn("stream_abandoned", {{"path", self->m_request.path.substr(0, MaxLoggedPathBytes)}});
            self->closeNow();
        });
    }

    void closeIfIdle() override
    {
        net::dispatch(m_stream.get_executor(), [self = self()] {
            if (self->m_idle)
                self->closeNow();
        });
    }

private:
    std::shared_ptr<HttpSession> self() { return this->shared_from_this(); }
    beast::tcp_stream &tcp() { return beast::get_lowest_layer(m_stream); }

    void readHeader()
    {
        if (m_core.stopping) {
            closeNow();
            return;
        }
        m_bodyParser.reset();
        m_bodyBlock.reset();
        m_bodyBlockFill = m_bodyBlockHanded = 0;
        m_pipe.reset();
        m_deferredAnswer.reset();
        m_deferredStart.reset();
        m_parser.emplace();
        m_parser->header_limit(static_cast<std::uint32_t>(m_core.options.maxHeaderBytes));
        // The route decides the body limit once the header is known. (Not boost::none: this Beast compares a
        // Content-Length against an empty limit as "larger".)
        m_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        m_idle = true;
        // The header's own time starts at its first byte; until then a kept-alive connection may rest.
        if (m_requests == 0 || m_buffer.size() > 0) {
            readRestOfHeader();
            return;
        }
        tcp().expires_after(m_core.options.idleTimeout);
        m_stream.async_read_some(m_buffer.prepare(FirstReadBytes),
                                 [self = self()](beast::error_code ec, std::size_t bytes) {
                                     if (ec) {
                                         self->closeNow();
                                         return;
                                     }
                                     self->m_buffer.commit(bytes);
                                     self->readRestOfHeader();
                                 });
    }

    void readRestOfHeader()
    {
        tcp().expires_after(m_core.options.headerTimeout);
        http::async_read_header(m_stream, m_buffer, *m_parser,
                                [self = self()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
    }

    // The checks a request passes as soon as its header is in, before anything of its body is read: the
    // Host it names, its route, its caller and its announced size. False when it was answered already.
    bool admitRequest()
    {
        const auto &header = m_parser->get();
        const bool unreadBody = !m_parser->is_done();
        const std::string *host = m_request.header("host");
        if (m_core.options.hostNames.checks() && (!host || !m_core.options.hostNames.allows(*host))) {
            respond(
                envelopeError(421, codes::InvalidArgument, "This server does not answer for that host name"),
                true);
            return false;
        }
        m_match = m_router.match(m_request.method, m_request.path);
        if (!m_match.route) {
            respond(Router::unmatched(m_match), unreadBody || !header.keep_alive());
            return false;
        }
        m_caller.reset();
        if (m_router.needsCaller(m_match)) {
            auto caller = m_router.authenticate(m_request);
            if (auto *refusal = std::get_if<HttpResponse>(&caller)) {
                respond(std::move(*refusal), unreadBody || !header.keep_alive());
                return false;
            }
            m_caller = std::move(std::get<Caller>(caller));
        }
        m_bodyLimit = m_router.maxBodyBytes(m_match);
        if (const auto length = m_parser->content_length(); length && *length > m_bodyLimit) {
            respond(tooLarge(), true);
            return false;
        }
        return true;
    }

    std::string clientAddressOf(const HttpRequest &request) const
    {
        const TrustedProxies &proxies = m_core.options.trustedProxies;
        if (proxies.empty() || !proxies.contains(m_peerAddress))
            return m_peerAddress;
        std::vector<std::string_view> forwardedFor;
        for (const HttpHeader &header : request.headers)
            if (header.name == "x-forwarded-for")
                forwardedFor.push_back(header.value);
        return proxies.clientAddress(m_peerAddress, forwardedFor);
    }

    void onHeader(beast::error_code ec)
    {
        m_idle = false;
        if (ec) {
            onReadError(ec);
            return;
        }
        ++m_requests;
        m_started = std::chrono::steady_clock::now();
        const auto &header = m_parser->get();
        const std::string_view target(header.target().data(), header.target().size());
        const std::size_t question = target.find('?');
        m_request = HttpRequest {};
        m_request.method = methodFrom(header.method());
        m_request.path = std::string(target.substr(0, question));
        if (question != std::string_view::npos)
            m_request.rawQuery = std::string(target.substr(question + 1));
        copyHeaders(header, m_request.headers);
        m_request.clientAddress = clientAddressOf(m_request);
        if (!admitRequest())
            return;
        m_parser->body_limit(m_bodyLimit);

        const bool streamed = m_router.isStream(m_match);
        const auto expect = header[http::field::expect];
        if (beast::iequals(expect, "100-continue") && !m_parser->is_done()) {
            auto interim = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
            tcp().expires_after(m_core.options.requestTimeout);
            http::async_write(m_stream, *interim,
                              [self = self(), interim, streamed](beast::error_code writeError, std::size_t) {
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

    void startStream()
    {
        std::optional<std::uint64_t> announced;
        if (const auto length = m_parser->content_length())
            announced = *length;
        m_bodyParser.emplace(std::move(*m_parser));
        m_parser.reset();
        m_bodyParser->body_limit(m_bodyLimit);
        m_bodyComplete = m_bodyParser->is_done();
        // A body of announced length is read from the connection as it is; only a chunked one needs the
        // parser. (An announced length beyond the route's limit was refused with the header.)
        m_bodyRemaining = announced.value_or(0);
        tcp().expires_never(); // the body has a watch of its own; the header's deadline must not cut it
        m_pipe = std::make_shared<StreamPipe>();
        m_pipe->incomingEnded = m_bodyComplete;
        m_core.registerPipe(m_pipe);
        auto exchange = std::make_shared<StreamedExchange>(self(), m_pipe, announced,
                                                           m_core.options.requestTimeout + StreamStallMargin);
        m_router.dispatchStream(m_match, m_request, *m_caller, exchange);
    }

    // Reads more of a streamed request body into the current block, unless enough is waiting for the worker
    // already; the worker asks again once it took some. Asked while a read is on the way, it hands the worker
    // what was read so far.
    void readBodyChunk()
    {
        if (!m_pipe || !m_bodyParser || m_bodyComplete)
            return;
        bool handedOver = false;
        bool paused = false;
        {
            std::lock_guard lock(m_pipe->mutex);
            if (m_pipe->incomingFailure || m_pipe->answered)
                return;
            if (m_pipe->workerWaiting || m_bodyReading)
                handedOver = handOverHeld();
            if (!m_bodyReading) {
                paused = m_pipe->incoming.size() >= BodyBlocksWaiting;
                m_pipe->intakeWaiting = paused;
                if (!m_bodyBlock)
                    m_bodyBlock = std::move(m_pipe->spareBlock);
            }
        }
        if (handedOver)
            m_pipe->changed.notify_all();
        if (m_bodyReading || paused)
            return;
        if (!m_bodyBlock)
            m_bodyBlock = std::shared_ptr<char[]>(new char[BodyBlockBytes]);
        m_bodyReading = true;
        m_bodyReadSince = std::chrono::steady_clock::now();
        watchBodyIntake();
        char *const room = m_bodyBlock.get() + m_bodyBlockFill;
        const std::size_t roomBytes = BodyBlockBytes - m_bodyBlockFill;

        if (m_bodyParser->chunked()) {
            auto &body = m_bodyParser->get().body();
            body.data = room;
            body.size = roomBytes;
            body.more = true;
            http::async_read_some(m_stream, m_buffer, *m_bodyParser,
                                  [self = self(), roomBytes](beast::error_code ec, std::size_t) {
                                      const std::size_t left = self->m_bodyParser->get().body().size;
                                      self->onBodyChunk(ec, roomBytes - left);
                                  });
            return;
        }
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(roomBytes, m_bodyRemaining));
        if (m_buffer.size() > 0) { // what came with the header
            const std::size_t taken = net::buffer_copy(net::buffer(room, wanted), m_buffer.data());
            m_buffer.consume(taken);
            onBodyChunk({}, taken);
            return;
        }
        m_stream.async_read_some(net::buffer(room, wanted),
                                 [self = self()](beast::error_code ec, std::size_t bytes) {
                                     self->onBodyChunk(ec, bytes);
                                 });
    }

    void onBodyChunk(beast::error_code ec, std::size_t filled)
    {
        m_bodyReading = false;
        if (ec == http::error::need_buffer)
            ec = {};
        m_bodyBlockFill += filled;
        if (!m_bodyParser->chunked()) {
            m_bodyRemaining -= filled;
            m_bodyComplete = m_bodyRemaining == 0;
        } else if (!ec) {
            m_bodyComplete = m_bodyParser->is_done();
        }
        bool handedOver = false;
        {
            std::lock_guard lock(m_pipe->mutex);
            if (ec == http::error::body_limit) {
                m_pipe->incomingFailure = tooLargeFailure();
            } else if (ec) {
                m_pipe->incomingFailure =
                    failure("REQUEST_INTERRUPTED", "the request body stopped arriving: " + ec.message());
            }
            // A nearly full block goes now; a partly filled one only when the worker has nothing else.
            const bool full = BodyBlockBytes - m_bodyBlockFill < BodyBlockMinRoom;
            if (ec || m_bodyComplete || full || m_pipe->workerWaiting)
                handedOver = handOverHeld();
            else
                m_pipe->intakeHolding = m_bodyBlockFill > m_bodyBlockHanded;
            if (full) {
                m_bodyBlock.reset();
                m_bodyBlockFill = m_bodyBlockHanded = 0;
            }
            m_pipe->incomingEnded = m_bodyComplete;
        }
        if (handedOver || ec || m_bodyComplete)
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

    // Passes what was read into the current block since the last hand-over on to the worker (the pipe's
    // mutex held). False when there was nothing.
    bool handOverHeld()
    {
        m_pipe->intakeHolding = false;
        if (m_bodyBlockFill == m_bodyBlockHanded)
            return false;
        m_pipe->incoming.push_back(BodyPiece {m_bodyBlock, m_bodyBlockHanded, m_bodyBlockFill});
        m_bodyBlockHanded = m_bodyBlockFill;
        return true;
    }

    // A body that stops arriving for the request time-out ends the connection. One timer for the whole body
    // (instead of a deadline per read) that looks only at the read in progress: while the worker is behind
    // and nothing is read, the client is not to blame.
    void watchBodyIntake()
    {
        if (m_bodyWatched)
            return;
        m_bodyWatched = true;
        m_bodyWatch.expires_at(m_bodyReadSince + m_core.options.requestTimeout);
        m_bodyWatch.async_wait([self = self()](beast::error_code ec) {
            self->m_bodyWatched = false;
            if (ec || !self->m_bodyReading)
                return;
            const auto quietFor = std::chrono::steady_clock::now() - self->m_bodyReadSince;
            if (quietFor >= self->m_core.options.requestTimeout) {
                self->closeNow(); // the read ends with an error, which the worker gets
                return;
            }
            self->watchBodyIntake();
        });
    }

    // True when the connection must close after the answer of a streamed exchange.
    bool streamMustClose() const
    {
        return !m_bodyParser || !m_bodyComplete || !m_bodyParser->get().keep_alive() || m_core.stopping;
    }

    void answerStreamNow(HttpResponse response)
    {
        if (m_bodyReading) { // one read at a time: answer once it is back
            m_deferredAnswer = std::move(response);
            return;
        }
        respond(std::move(response), streamMustClose());
    }

    void beginStreamedAnswerNow(HttpResponse head, std::optional<std::uint64_t> length)
    {
        if (m_bodyReading) {
            m_deferredStart.emplace(std::move(head), length);
            return;
        }
        // An answer of unknown length ends the connection: what the client sends meanwhile is only read
        // to notice that it went away.
        m_closeAfterWrite = streamMustClose() || !length;
        m_streamResponse.emplace(static_cast<http::status>(head.status), 11);
        m_streamResponse->set(http::field::server, "brivane-server");
        if (!head.contentType.empty())
            m_streamResponse->set(http::field::content_type, head.contentType);
        m_streamResponse->set("X-Content-Type-Options", "nosniff");
        for (const HttpHeader &header : head.headers)
            m_streamResponse->insert(header.name, header.value);
        if (length)
            m_streamResponse->content_length(*length);
        else
            m_streamResponse->chunked(true);
        m_streamResponse->keep_alive(!m_closeAfterWrite);
        m_streamResponse->body().data = nullptr;
        m_streamResponse->body().size = 0;
        m_streamResponse->body().more = true;
        m_streamSerializer.emplace(*m_streamResponse);
        m_streamLength = length.value_or(0);
        m_chunked = !length;
        m_streamSent = 0;
        logRequest(head.status, head.userIdForLog);
        m_outWriting = true;
        tcp().expires_after(m_core.options.requestTimeout);
        http::async_write_header(m_stream, *m_streamSerializer,
                                 [self = self()](beast::error_code ec, std::size_t) {
                                     self->m_outWriting = false;
                                     if (ec) {
                                         self->failAnswer(ec);
                                         return;
                                     }
                                     if (self->m_chunked)
                                         self->watchForHangUp();
                                     self->pumpOut();
                                 });
    }

    // While a chunked answer goes out, a read that only ends when the client closes the connection (or the
    // connection breaks) tells the worker that nobody listens any more. It reads the socket itself, outside the
    // stream's time limit: that limit is for the writes, and an answer that keeps writing (heartbeats) must
    // not be cut for being quiet. What it reads (nothing, for a well-behaved client) is dropped; the
    // connection closes after this answer anyway.
    void watchForHangUp()
    {
        tcp().socket().async_read_some(
            net::buffer(m_drainBuffer),
            net::bind_executor(m_stream.get_executor(), [self = self()](beast::error_code ec, std::size_t) {
                if (!ec) {
                    self->watchForHangUp();
                    return;
                }
                if (self->m_pipe && !self->m_chunkedDone) {
                    self->m_pipe->failBoth(failure("RESPONSE_INTERRUPTED", "the client closed the connection"));
                    self->m_pipe->markClientGone();
                }
                self->closeNow();
            }));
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
        tcp().expires_after(m_core.options.requestTimeout);
        http::async_write(m_stream, *m_streamSerializer,
                          [self = self(), size = front->size()](beast::error_code ec, std::size_t) {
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
        if (!m_chunked && m_streamSent != m_streamLength) {
            // A short body must not look complete: the client sees the connection end early instead.
            log::warn("stream_short",
                      {{"path", m_request.path.substr(0, MaxLoggedPathBytes)},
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
        tcp().expires_after(m_core.options.requestTimeout);
        http::async_write(m_stream, *m_streamSerializer, [self = self()](beast::error_code ec, std::size_t) {
            self->m_outWriting = false;
            self->m_streamSerializer.reset();
            self->m_streamResponse.reset();
            if (ec && ec != http::error::need_buffer) {
                self->closeNow();
                return;
            }
            if (self->m_chunked) {
                // The hang-up watch has kept the incoming side drained, so closing now ends the connection
                // cleanly after the last chunk; the watch's read ends with it.
                self->m_chunkedDone = true;
                self->closeNow();
                return;
            }
            self->onWrite({});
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
            m_pipe->markClientGone();
        }
        closeNow();
    }

    void readBody()
    {
        tcp().expires_after(m_core.options.requestTimeout);
        http::async_read(m_stream, m_buffer, *m_parser,
                         [self = self()](beast::error_code ec, std::size_t) { self->onBody(ec); });
    }

    void onBody(beast::error_code ec)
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
        if (m_router.isWebSocket(m_match)) {
            upgrade(std::move(message));
            return;
        }
        m_request.body = std::move(message.body());
        const bool closeAfter = !message.keep_alive();
        // A plain handler answers right here on the strand; an asynchronous one later from its own thread,
        // and the answer is taken back onto the strand. Nothing else is read meanwhile, so the request
        // stays as it is until then.
        const Caller *caller = m_caller ? &*m_caller : nullptr;
        m_router.dispatch(m_match, m_request, caller, [self = self(), closeAfter](HttpResponse response) {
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
            respond(
                envelopeError(426, codes::InvalidArgument, "This address takes WebSocket connections only")
                    .withHeader("Upgrade", "websocket"),
                true);
            return;
        }
        logRequest(101, {});
        auto socket = std::make_shared<WebSocketSession<Stream>>(std::move(m_stream), m_bodyLimit);
        socket->slot = std::move(m_slot);
        m_core.registerWebSocket(socket);
        socket->accept(std::move(message),
                       [router = &m_router, match = m_match,
                        request = m_request](std::shared_ptr<WebSocketConnection> accepted) mutable {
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
            m_request.clientAddress = m_peerAddress;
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
        tcp().expires_after(m_core.options.requestTimeout);
        http::async_write(m_stream, *m_response,
                          [self = self()](beast::error_code ec, std::size_t) { self->onWrite(ec); });
    }

    void onWrite(beast::error_code ec)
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
    // and close then. Over TLS, the end of the session is said first, so the client can tell it from a cut.
    void lingerAndClose()
    {
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            tcp().expires_after(LingerTime);
            m_stream.async_shutdown([self = self()](beast::error_code) { self->closeNow(); });
            return;
        }
        beast::error_code ignored;
        tcp().socket().shutdown(tcp::socket::shutdown_send, ignored);
        tcp().expires_after(LingerTime);
        drain();
    }

    void drain()
    {
        tcp().async_read_some(net::buffer(m_drainBuffer),
                              [self = self()](beast::error_code ec, std::size_t bytes) {
                                  self->m_drained += bytes;
                                  if (ec || self->m_drained > MaxLingerBytes)
                                      self->closeNow();
                                  else
                                      self->drain();
                              });
    }

    void closeNow()
    {
        m_bodyWatch.cancel();
        beast::error_code ignored;
        tcp().socket().shutdown(tcp::socket::shutdown_both, ignored);
        tcp().socket().close(ignored);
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
                   {"client", m_request.clientAddress},
                   {"user", userId.empty() ? "-" : userId}});
    }

    std::string m_peerAddress;
    Stream m_stream;
    ConnectionSlot m_slot;
    ServerCore &m_core;
    const Router &m_router;
    std::string m_listener;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::shared_ptr<http::response<http::string_body>> m_response;
    HttpRequest m_request;
    Router::Match m_match;
    std::optional<Caller> m_caller; // of a route that needs one
    std::size_t m_bodyLimit = 0;
    std::uint64_t m_requests = 0; // headers read on this connection
    bool m_idle = false;
    bool m_closeAfterWrite = false;
    std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
    std::array<char, 16 * 1024> m_drainBuffer {};
    std::size_t m_drained = 0;

    // A streamed exchange (strand only, apart from the pipe).
    std::optional<http::request_parser<http::buffer_body>> m_bodyParser;
    std::shared_ptr<StreamPipe> m_pipe;
    std::uint64_t m_bodyRemaining = 0; // of an announced length
    bool m_bodyComplete = false;
    std::shared_ptr<char[]> m_bodyBlock; // being read into
    std::size_t m_bodyBlockFill = 0; // bytes read into it
    std::size_t m_bodyBlockHanded = 0; // of those, handed over to the worker
    bool m_bodyReading = false;
    std::chrono::steady_clock::time_point m_bodyReadSince;
    net::steady_timer m_bodyWatch {m_stream.get_executor()};
    bool m_bodyWatched = false;
    std::optional<HttpResponse> m_deferredAnswer;
    std::optional<std::pair<HttpResponse, std::optional<std::uint64_t>>> m_deferredStart;
    std::optional<http::response<http::buffer_body>> m_streamResponse;
    std::optional<http::response_serializer<http::buffer_body>> m_streamSerializer;
    bool m_outWriting = false;
    std::uint64_t m_streamLength = 0;
    std::uint64_t m_streamSent = 0;
    bool m_chunked = false;
    bool m_chunkedDone = false;
};

} // namespace

void startHttpSession(tcp::socket socket, ConnectionSlot slot, ServerCore &core, const Router &router,
                      const std::string &listener)
{
    if (core.tls) {
        std::make_shared<HttpSession<TlsStream>>(TlsStream(beast::tcp_stream(std::move(socket)), *core.tls),
                                                 std::move(slot), core, router, listener)
            ->start();
        return;
    }
    std::make_shared<HttpSession<beast::tcp_stream>>(beast::tcp_stream(std::move(socket)), std::move(slot),
                                                     core, router, listener)
        ->start();
}

} // namespace brivane::server::detail
