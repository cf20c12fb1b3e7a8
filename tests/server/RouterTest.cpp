/*
 * Tests Router matching and dispatch with hand-built HttpRequest values and no network. run
 * performs match then dispatch as the server does, adding a lower-case Bearer authorization header
 * when a token is given.
 */
#include "http/Router.h"

#include "http/Envelope.h"
#include "support/OneTokenAuthenticator.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

using namespace brivane::server;
using brivane::server::testing::OneTokenAuthenticator;

namespace {

HttpResponse run(const Router &router, HttpMethod method, const std::string &path,
                 const std::string &token = {})
{
    HttpRequest request;
    request.method = method;
    request.path = path;
    if (!token.empty())
        request.headers.push_back({"authorization", "Bearer " + token});
    return router.dispatch(router.match(method, path), request);
}

nlohmann::json bodyOf(const HttpResponse &response)
{
    // With exceptions off, an unparsable body yields a discarded value instead of throwing, so
    // lookups on it fail the comparison rather than the test run.
    return nlohmann::json::parse(response.body, nullptr, false);
}

TEST(RouterTest, matchesLiteralAndParameterSegments)
{
    Router router;
    router.addPublic(
        HttpMethod::Get, "/api/v1/agent-sessions/{sessionId}/messages",
        [](const HttpRequest &request) { return envelopeOk(request.pathParam("sessionId").value_or("?")); });
    router.addPublic(HttpMethod::Get, "/api/v1/agent-sessions",
                     [](const HttpRequest &) { return envelopeOk("list"); });

    // A {sessionId} segment is percent-decoded: a%20b arrives as "a b".
    EXPECT_EQ(bodyOf(run(router, HttpMethod::Get, "/api/v1/agent-sessions/a%20b/messages"))["data"], "a b");
    EXPECT_EQ(bodyOf(run(router, HttpMethod::Get, "/api/v1/agent-sessions"))["data"], "list");
    // An empty parameter segment, a missing trailing literal and a trailing slash all give 404. A
    // known path with another method gives 405.
    EXPECT_EQ(run(router, HttpMethod::Get, "/api/v1/agent-sessions//messages").status, 404);
    EXPECT_EQ(run(router, HttpMethod::Get, "/api/v1/agent-sessions/x").status, 404);
    EXPECT_EQ(run(router, HttpMethod::Get, "/api/v1/agent-sessions/").status, 404);
    EXPECT_EQ(run(router, HttpMethod::Post, "/api/v1/agent-sessions").status, 405);
}

// Only "good-token" maps to user-1. The handler counter shows it ran once, for the allowed call
// alone.
TEST(RouterTest, authenticatedRoutesReachTheirHandlerOnlyWithAValidToken)
{
    OneTokenAuthenticator authenticator;
    Router router(&authenticator);
    int calls = 0;
    router.addAuthenticated(HttpMethod::Get, "/mine", [&](const HttpRequest &, const Caller &caller) {
        ++calls;
        return envelopeOk(caller.userId);
    });

    const HttpResponse allowed = run(router, HttpMethod::Get, "/mine", "good-token");
    EXPECT_EQ(bodyOf(allowed)["data"], "user-1");
    EXPECT_EQ(allowed.userIdForLog, "user-1");
    EXPECT_EQ(run(router, HttpMethod::Get, "/mine").status, 401);
    EXPECT_EQ(run(router, HttpMethod::Get, "/mine", "other-token").status, 401);
    // A failing token check must answer 500 with the generic info text, never 401.
    const HttpResponse broken = run(router, HttpMethod::Get, "/mine", "broken-store");
    EXPECT_EQ(broken.status, 500) << "a failing check must not look like a refused token";
    EXPECT_EQ(bodyOf(broken)["info"], "Internal server error");
    EXPECT_EQ(calls, 1);
}

// A handler that throws still yields a 500 response with code INTERNAL_ERROR instead of
// propagating out of dispatch.
TEST(RouterTest, anExceptionInAHandlerBecomesA500Envelope)
{
    Router router;
    router.addPublic(HttpMethod::Post, "/throws",
                     [](const HttpRequest &) -> HttpResponse { throw std::runtime_error("boom"); });
    const HttpResponse response = run(router, HttpMethod::Post, "/throws");
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(bodyOf(response)["code"], "INTERNAL_ERROR");
}

} // namespace
