#pragma once

#include "Authenticator.h"
#include "HttpMessage.h"
#include "core/Expected.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace brivane::server {

// One request whose body is taken, or whose answer is given, a piece at a time (file uploads and
// downloads), so that neither ever sits whole in memory.
//
// The listener hands the exchange to a stream handler as soon as the header is read and the caller is
// known. The handler returns at once and gives the exchange to a worker thread; there the blocking calls
// below move the bytes, with back-pressure both ways: readBody waits for the client to send, writeBody waits
// while the client is slow to take what was written before. All methods are safe from any one thread.
//
// Exactly one answer goes out: either respond() (a whole answer, typically an envelope), or beginBody(),
// writeBody()… and endBody(). An exchange released without an answer closes the connection.
class StreamExchange
{
public:
    virtual ~StreamExchange() = default;

    // Up to `capacity` bytes of the request body; 0 once all of it was read. A failure when the client went
    // away, stopped sending for the request time-out, or sends more than the route allows (code
    // PAYLOAD_TOO_LARGE).
    virtual Expected<std::size_t> readBody(char *buffer, std::size_t capacity) = 0;
    // The Content-Length the client announced, when it did.
    virtual std::optional<std::uint64_t> announcedBodyLength() const = 0;

    // A whole answer. When the request body was not read to its end, the connection closes after it.
    virtual void respond(HttpResponse response) = 0;

    // Starts an answer of exactly `contentLength` body bytes: status, content type and headers from `head`
    // (its body is ignored).
    virtual Expected<void> beginBody(HttpResponse head, std::uint64_t contentLength) = 0;
    // A failure when the client went away or stopped taking bytes for the request time-out.
    virtual Expected<void> writeBody(std::string_view bytes) = 0;
    // Ends the answer. Fewer bytes than announced close the connection, so the client sees a short body
    // instead of a complete-looking one.
    virtual void endBody() = 0;

    // Starts an answer of unknown length (chunked transfer coding): every writeBody goes out at once as
    // chunks of its own, so a line written is a line the client can read. endBody() ends it properly; an
    // exchange released without endBody() cuts the connection. The request body must have been read to
    // its end; the connection closes after such an answer.
    virtual Expected<void> beginChunkedBody(HttpResponse head) = 0;
    // `handler` runs once, on a listener thread, when the client closes the connection or stops taking
    // the answer while a chunked answer is going out (at once when that happened already). It must not
    // block.
    virtual void onClientGone(std::function<void()> handler) = 0;
};

// Called on a listener thread with the request (its body not read) and the authenticated caller; must not
// block.
using StreamHandler =
    std::function<void(const HttpRequest &, const Caller &, std::shared_ptr<StreamExchange>)>;

} // namespace brivane::server
