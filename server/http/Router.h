#pragma once

#include "Authenticator.h"
#include "HttpMessage.h"
#include "StreamExchange.h"
#include "WebSocket.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brivane::server {

inline constexpr std::size_t DefaultMaxBodyBytes = 1024 * 1024;

struct RouteOptions
{
    // A larger body is refused with 413 before it is read.
    std::size_t maxBodyBytes = DefaultMaxBodyBytes;
};

using PublicHandler = std::function<HttpResponse(const HttpRequest &)>;
using UserHandler = std::function<HttpResponse(const HttpRequest &, const Caller &)>;
// Takes the response of a request. Called exactly once, from any thread.
using Responder = std::function<void(HttpResponse)>;
// A handler that answers later: it copies what it needs from the request (valid only while the handler
// runs), hands the slow part to other threads and returns at once; whoever finishes calls the responder.
using AsyncUserHandler = std::function<void(const HttpRequest &, const Caller &, Responder)>;
// The same for a route anyone may call (a sign-in that hashes a password on its own pool).
using AsyncPublicHandler = std::function<void(const HttpRequest &, Responder)>;

// Maps method + path to a handler. A path pattern is literal segments and "{name}" segments, which match one
// non-empty segment and reach the handler percent-decoded through request.pathParam("name"):
//
//     router.addPublic(HttpMethod::Get, "/health", [](const HttpRequest &) { ... });
//     router.addAuthenticated(HttpMethod::Get, "/api/v1/agent-sessions/{sessionId}",
//                             [](const HttpRequest &request, const Caller &caller) { ... });
//
// An authenticated route runs its handler only for a valid bearer token; anything else is answered with 401
// before the handler is reached. Handlers run on the listener's threads and may block briefly (database);
// work that waits on the network (an SSH connect) belongs in an asynchronous handler, which keeps the
// listener's threads free while it runs.
class Router
{
public:
    explicit Router(const Authenticator *authenticator = nullptr);
    ~Router();
    Router(const Router &) = delete;
    Router &operator=(const Router &) = delete;

    void addPublic(HttpMethod method, std::string pattern, PublicHandler handler, RouteOptions options = {});
    void addAuthenticated(HttpMethod method, std::string pattern, UserHandler handler,
                          RouteOptions options = {});
    void addAuthenticatedAsync(HttpMethod method, std::string pattern, AsyncUserHandler handler,
                               RouteOptions options = {});
    void addPublicAsync(HttpMethod method, std::string pattern, AsyncPublicHandler handler,
                        RouteOptions options = {});
    // The body (or the answer) moves in pieces through the exchange; `maxBodyBytes` bounds the whole body.
    void addAuthenticatedStream(HttpMethod method, std::string pattern, StreamHandler handler,
                                RouteOptions options = {});
    // A GET with a WebSocket upgrade; `maxBodyBytes` bounds one message. A plain GET gets 426.
    void addWebSocket(std::string pattern, WebSocketHandler handler, RouteOptions options = {});

    struct Route;
    struct Match
    {
        const Route *route = nullptr; // null: no route (status says 404 or 405)
        int status = 404;
        std::vector<std::pair<std::string, std::string>> params;
    };

    Match match(HttpMethod method, std::string_view path) const;
    std::size_t maxBodyBytes(const Match &match) const;
    bool isStream(const Match &match) const;
    bool isWebSocket(const Match &match) const;
    // Whether the route runs only for an authenticated caller. The listener checks the token as soon as
    // the header is in, so that a refused request is answered before its body is read.
    bool needsCaller(const Match &match) const;
    // The caller of a request that carries a valid bearer token, or the answer that refuses it (401, or
    // 500 when the check could not be made).
    std::variant<Caller, HttpResponse> authenticate(const HttpRequest &request) const;
    // Runs the matched route (authentication first, when it asks for it) and hands its response to `done`:
    // at once for a plain handler, later and possibly from another thread for an asynchronous one. Never
    // throws: an exception from a handler becomes a 500 envelope.
    void dispatch(const Match &match, HttpRequest &request, Responder done) const;
    // The same for a request whose caller is known already (authenticate()); null for a public route.
    void dispatch(const Match &match, HttpRequest &request, const Caller *caller, Responder done) const;
    // The same, waiting for an asynchronous handler's response.
    HttpResponse dispatch(const Match &match, HttpRequest &request) const;
    // A stream route, its caller authenticated: hands the exchange to the handler. Never throws.
    void dispatchStream(const Match &match, HttpRequest &request, const Caller &caller,
                        const std::shared_ptr<StreamExchange> &exchange) const;
    // A WebSocket route, once the upgrade is done. Never throws; false when the handler threw.
    bool dispatchWebSocket(const Match &match, HttpRequest &request,
                           const std::shared_ptr<WebSocketConnection> &connection) const;
    // The envelope for a request no route takes (404 or 405).
    static HttpResponse unmatched(const Match &match);

private:
    Route &add(HttpMethod method, std::string pattern, RouteOptions options);

    const Authenticator *m_authenticator;
    std::vector<std::unique_ptr<Route>> m_routes;
};

} // namespace brivane::server
