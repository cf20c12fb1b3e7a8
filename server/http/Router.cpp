/*
 * Holds the registered routes and turns a request into a response. match() walks the routes in
 * registration order and takes the first whose segments and method fit, remembering 405 when only
 * the method differs. The listener then asks maxBodyBytes, isStream, isWebSocket and needsCaller
 * before reading the body, authenticates from the bearer header, and calls the matching dispatch.
 * Which handler member a route has set decides how dispatch runs it. Every dispatch path catches
 * handler exceptions and turns them into a 500 envelope.
 */
#include "Router.h"

#include "Envelope.h"
#include "UrlCoding.h"
#include "core/Log.h"
#include "core/Text.h"

#include <atomic>
#include <exception>
#include <future>

namespace brivane::server {

struct Router::Route
{
    HttpMethod method;
    std::vector<std::string> segments; // "{name}" marks a parameter
    PublicHandler publicHandler;
    AsyncPublicHandler asyncPublicHandler;
    UserHandler userHandler;
    AsyncUserHandler asyncHandler;
    StreamHandler streamHandler;
    WebSocketHandler webSocketHandler;
    RouteOptions options;
};

namespace {

// Splits after the leading slash: "/a/b" gives {"a","b"}, "/" gives {""} and "/a/" gives {"a",""}.
// A path not starting with "/" gives no segments and so matches only a pattern that also gave
// none.
std::vector<std::string_view> splitPath(std::string_view path)
{
    std::vector<std::string_view> segments;
    if (path.empty() || path.front() != '/')
        return segments;
    path.remove_prefix(1);
    for (;;) {
        const std::size_t slash = path.find('/');
        segments.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return segments;
}

bool isParameter(std::string_view segment)
{
    // At least one character must sit between the braces, so "{}" stays a literal segment.
    return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

std::optional<std::string> bearerToken(const HttpRequest &request)
{
    const std::string *header = request.header("authorization");
    if (!header)
        return std::nullopt;
    const std::string_view value = trimmed(*header);
    constexpr std::string_view scheme = "bearer ";
    // The scheme compares case-insensitively and must be followed by something, since the value is
    // already trimmed: "Bearer" alone or "Basic x" gives no token.
    if (value.size() <= scheme.size() || asciiLower(value.substr(0, scheme.size())) != scheme)
        return std::nullopt;
    // Extra spaces after the scheme are dropped: "Bearer   abc" gives "abc".
    const std::string_view token = trimmed(value.substr(scheme.size()));
    if (token.empty())
        return std::nullopt;
    return std::string(token);
}

HttpResponse unauthorized()
{
    return envelopeError(401, codes::Unauthorized, "Invalid or expired access token");
}

} // namespace

Router::Router(const Authenticator *authenticator) : m_authenticator(authenticator)
{
}

Router::~Router() = default;

void Router::addPublic(HttpMethod method, std::string pattern, PublicHandler handler, RouteOptions options)
{
    add(method, std::move(pattern), options).publicHandler = std::move(handler);
}

void Router::addAuthenticated(HttpMethod method, std::string pattern, UserHandler handler,
                              RouteOptions options)
{
    add(method, std::move(pattern), options).userHandler = std::move(handler);
}

void Router::addAuthenticatedAsync(HttpMethod method, std::string pattern, AsyncUserHandler handler,
                                   RouteOptions options)
{
    add(method, std::move(pattern), options).asyncHandler = std::move(handler);
}

void Router::addPublicAsync(HttpMethod method, std::string pattern, AsyncPublicHandler handler,
                            RouteOptions options)
{
    add(method, std::move(pattern), options).asyncPublicHandler = std::move(handler);
}

void Router::addAuthenticatedStream(HttpMethod method, std::string pattern, StreamHandler handler,
                                    RouteOptions options)
{
    add(method, std::move(pattern), options).streamHandler = std::move(handler);
}

void Router::addWebSocket(std::string pattern, WebSocketHandler handler, RouteOptions options)
{
    add(HttpMethod::Get, std::move(pattern), options).webSocketHandler = std::move(handler);
}

Router::Route &Router::add(HttpMethod method, std::string pattern, RouteOptions options)
{
    // Routes are held by pointer so a Route's address stays fixed as m_routes grows; a Match keeps
    // a raw pointer to it.
    auto route = std::make_unique<Route>();
    route->method = method;
    for (std::string_view segment : splitPath(pattern))
        route->segments.emplace_back(segment);
    route->options = options;
    m_routes.push_back(std::move(route));
    return *m_routes.back();
}

Router::Match Router::match(HttpMethod method, std::string_view path) const
{
    Match result;
    // The path is split as sent: literal segments compare against undecoded text, and only
    // parameter values are decoded.
    const std::vector<std::string_view> segments = splitPath(path);
    for (const auto &route : m_routes) {
        if (route->segments.size() != segments.size())
            continue;
        std::vector<std::pair<std::string, std::string>> params;
        bool matches = true;
        for (std::size_t i = 0; i < segments.size() && matches; ++i) {
            const std::string &pattern = route->segments[i];
            if (isParameter(pattern)) {
                // An empty segment never fills a parameter, so "/sessions/" does not match
                // "/sessions/{id}".
                matches = !segments[i].empty();
                if (matches)
                    params.emplace_back(pattern.substr(1, pattern.size() - 2),
                                        percentDecode(segments[i], false));
            } else {
                matches = pattern == segments[i];
            }
        }
        if (!matches)
            continue;
        // When the path fits but the method does not, 405 is remembered and the search goes on.
        // Example: GET and then POST registered on "/x"; a POST skips the first route and matches
        // the second.
        if (route->method != method) {
            result.status = 405;
            continue;
        }
        result.route = route.get();
        result.status = 200;
        result.params = std::move(params);
        return result;
    }
    // With no fitting route, status stays 404, or 405 when some route's path matched.
    return result;
}

std::size_t Router::maxBodyBytes(const Match &match) const
{
    // 0 when nothing matched.
    return match.route ? match.route->options.maxBodyBytes : 0;
}

bool Router::isStream(const Match &match) const
{
    return match.route && match.route->streamHandler;
}

bool Router::isWebSocket(const Match &match) const
{
    return match.route && match.route->webSocketHandler;
}

std::variant<Caller, HttpResponse> Router::authenticate(const HttpRequest &request) const
{
    try {
        const std::optional<std::string> token = bearerToken(request);
        // Without a token, or without an authenticator, the result is an empty optional and the
        // request gets 401. An error from the authenticator becomes the envelope its failure code
        // calls for.
        auto caller = token && m_authenticator ? m_authenticator->authenticate(*token)
                                               : Expected<std::optional<Caller>>(std::nullopt);
        if (!caller)
            return failureResponse(caller.error());
        if (!*caller)
            return unauthorized();
        return std::move(**caller);
    } catch (const std::exception &error) {
        log::error("authenticator_exception", {{"what", error.what()}});
    } catch (...) {
        log::error("authenticator_exception", {});
    }
    // Reached only when the authenticator threw.
    return envelopeError(500, codes::InternalError, "Internal server error");
}

bool Router::needsCaller(const Match &match) const
{
    const Route *route = match.route;
    // A WebSocket route passes without a caller. Stream routes and both kinds of authenticated
    // route require one.
    return route && !route->publicHandler && !route->asyncPublicHandler && !route->webSocketHandler;
}

void Router::dispatchStream(const Match &match, HttpRequest &request, const Caller &caller,
                            const std::shared_ptr<StreamExchange> &exchange) const
{
    request.pathParams = match.params;
    try {
        match.route->streamHandler(request, caller, exchange);
        return;
    } catch (const std::exception &error) {
        log::error("handler_exception", {{"path", request.path}, {"what", error.what()}});
    } catch (...) {
        log::error("handler_exception", {{"path", request.path}});
    }
    // Reached only when the handler threw; a handler that returns normally answers through the
    // exchange itself.
    exchange->respond(envelopeError(500, codes::InternalError, "Internal server error"));
}

bool Router::dispatchWebSocket(const Match &match, HttpRequest &request,
                               const std::shared_ptr<WebSocketConnection> &connection) const
{
    request.pathParams = match.params;
    try {
        match.route->webSocketHandler(request, connection);
        return true;
    } catch (const std::exception &error) {
        log::error("handler_exception", {{"path", request.path}, {"what", error.what()}});
    } catch (...) {
        log::error("handler_exception", {{"path", request.path}});
    }
    return false;
}

HttpResponse Router::unmatched(const Match &match)
{
    if (match.status == 405)
        return envelopeError(405, codes::MethodNotAllowed, "Method not allowed");
    return envelopeError(404, codes::NotFound, "Not found");
}

void Router::dispatch(const Match &match, HttpRequest &request, Responder done) const
{
    // Public routes, WebSocket routes and a failed match skip authentication. A failed match then
    // gets its 404 or 405 from the inner dispatch.
    if (!needsCaller(match)) {
        dispatch(match, request, nullptr, std::move(done));
        return;
    }
    auto authenticated = authenticate(request);
    // A refusal goes out unchanged and the handler never runs.
    if (auto *refusal = std::get_if<HttpResponse>(&authenticated)) {
        done(std::move(*refusal));
        return;
    }
    dispatch(match, request, &std::get<Caller>(authenticated), std::move(done));
}

void Router::dispatch(const Match &match, HttpRequest &request, const Caller *caller, Responder done) const
{
    // Exactly one response goes out, even when an asynchronous handler throws after it handed its
    // responder on.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    // done runs for the first response only. A later one is dropped, such as the 500 after an
    // async handler has answered and then thrown.
    const Responder once = [answered, done = std::move(done)](HttpResponse response) {
        if (!answered->exchange(true))
            done(std::move(response));
    };
    if (!match.route) {
        once(unmatched(match));
        return;
    }
    request.pathParams = match.params;
    std::optional<HttpResponse> response;
    try {
        const Route &route = *match.route;
        if (route.publicHandler) {
            response = route.publicHandler(request);
        } else if (route.asyncPublicHandler) {
            route.asyncPublicHandler(request, once);
            return;
        } else if (!caller) {
            response = unauthorized();
        } else if (route.asyncHandler) {
            // The user id is captured by value because the Caller may be gone by the time the
            // async handler answers.
            route.asyncHandler(request, *caller, [once, userId = caller->userId](HttpResponse later) {
                later.userIdForLog = userId;
                once(std::move(later));
            });
            return;
        } else if (route.userHandler) {
            response = route.userHandler(request, *caller);
            response->userIdForLog = caller->userId;
        }
    } catch (const std::exception &error) {
        log::error("handler_exception", {{"path", request.path}, {"what", error.what()}});
    } catch (...) {
        log::error("handler_exception", {{"path", request.path}});
    }
    // The response stays empty when the handler threw or the route holds only a stream handler,
    // which this dispatch does not run; both cases give 500.
    once(response ? std::move(*response) : envelopeError(500, codes::InternalError, "Internal server error"));
}

HttpResponse Router::dispatch(const Match &match, HttpRequest &request) const
{
    // The responder owns the promise through the shared pointer, so the promise survives wherever
    // the responder is kept. get() blocks this thread until some thread answers.
    auto promise = std::make_shared<std::promise<HttpResponse>>();
    auto response = promise->get_future();
    dispatch(match, request, [promise](HttpResponse answer) { promise->set_value(std::move(answer)); });
    return response.get();
}

} // namespace brivane::server
