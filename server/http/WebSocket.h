#pragma once

#include "HttpMessage.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace brivane::server {

// An accepted WebSocket connection that carries text messages.
//
// The handlers given to start() run one at a time, in the order things happened on the socket, never two
// at once (they may run on different listener threads). They must not block. After onClosed nothing else
// runs and the handlers are released, so they may hold the connection strongly.
class WebSocketConnection
{
public:
    struct Handlers
    {
        std::function<void(std::string text)> onMessage; // the next message is read only after this returns
        std::function<void()> onDrained; // everything sent so far was written to the socket
        std::function<void()> onClosed; // once: by the peer, by close(), by an error or at shutdown
    };

    virtual ~WebSocketConnection() = default;

    // Starts reading; call once.
    virtual void start(Handlers handlers) = 0;
    // Queues a text message; ignored once closed. Safe from any thread.
    virtual void send(std::string text) = 0;
    // Messages read from now on may be at most this large, and never more than the route allows (a
    // handler keeps them small until the peer said who it is). Safe from any thread.
    virtual void limitMessages(std::size_t maxBytes) = 0;
    // Bytes queued and not yet written. Safe from any thread.
    virtual std::size_t bufferedBytes() const = 0;
    // Closes normally once what is queued was written. Safe from any thread.
    virtual void close() = 0;
};

// Called on a listener thread once the upgrade is done, with the upgrade request (its path and query);
// must not block. Authentication, if any, happens in the messages: the upgrade itself is public.
using WebSocketHandler = std::function<void(const HttpRequest &, std::shared_ptr<WebSocketConnection>)>;

} // namespace brivane::server
