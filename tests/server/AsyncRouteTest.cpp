// Routes that answer later, from another thread: the answer arrives once, tagged with its caller, and
// nothing reaches the handler without a valid token.
#include "http/Envelope.h"
#include "http/Router.h"
#include "support/OneTokenAuthenticator.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

using namespace brivane::server;
using brivane::server::testing::OneTokenAuthenticator;

namespace {

// Collects responses behind a mutex, since the responder may be called from a worker thread.
struct Answers
{
    std::mutex mutex;
    std::vector<HttpResponse> responses;
};

// Sends a POST to path, adding a bearer header only when a token is given, and records whatever
// the router hands to the callback.
void run(const Router &router, const std::string &path, const std::string &token, Answers &answers)
{
    HttpRequest request;
    request.method = HttpMethod::Post;
    request.path = path;
    if (!token.empty())
        request.headers.push_back({"authorization", "Bearer " + token});
    router.dispatch(router.match(HttpMethod::Post, path), request, [&answers](HttpResponse response) {
        std::lock_guard lock(answers.mutex);
        answers.responses.push_back(std::move(response));
    });
}

TEST(AsyncRouteTest, theAnswerComesFromTheWorkerOnceAndOnlyForAValidToken)
{
    OneTokenAuthenticator authenticator;
    Router router(&authenticator);
    std::vector<std::thread> workers;
    // Counts handler entries; it must stay zero for requests without a valid token.
    int reached = 0;
    router.addAuthenticatedAsync(HttpMethod::Post, "/slow",
                                 [&](const HttpRequest &, const Caller &caller, Responder respond) {
                                     ++reached;
                                     // The responder is copied into the worker, which answers
                                     // twice; only the first answer may reach the caller.
                                     workers.emplace_back([respond, user = caller.userId] {
                                         respond(envelopeOk(user));
                                         respond(envelopeOk("a second answer is dropped"));
                                     });
                                 });
    router.addAuthenticatedAsync(
        HttpMethod::Post, "/throws", [&](const HttpRequest &, const Caller &, Responder respond) {
            // The worker is joined before the throw, so the answer is already delivered when the
            // handler fails; the exception must not add a second response.
            workers.emplace_back([respond] { respond(envelopeOk("from the worker")); });
            workers.back().join();
            throw std::runtime_error("after handing on the responder");
        });

    Answers answers;
    run(router, "/slow", "", answers);
    run(router, "/slow", "wrong-token", answers);
    // Both 401s are present right after run returns, with no worker joined, so refusal happens on
    // the calling thread before any handler.
    EXPECT_EQ(reached, 0);
    ASSERT_EQ(answers.responses.size(), 2u);
    EXPECT_EQ(answers.responses[0].status, 401);
    EXPECT_EQ(answers.responses[1].status, 401);

    Answers slow;
    run(router, "/slow", "good-token", slow);
    // Joining guarantees the worker has answered before the answers are read.
    for (std::thread &worker : workers)
        if (worker.joinable())
            worker.join();
    ASSERT_EQ(slow.responses.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(slow.responses[0].body)["data"], "user-1");
    // The caller's user id is also carried on the response for logging.
    EXPECT_EQ(slow.responses[0].userIdForLog, "user-1");

    Answers thrown;
    run(router, "/throws", "good-token", thrown);
    ASSERT_EQ(thrown.responses.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(thrown.responses[0].body)["data"], "from the worker");

    // The waiting form of dispatch gives the worker's answer too.
    HttpRequest request;
    request.method = HttpMethod::Post;
    request.path = "/slow";
    request.headers.push_back({"authorization", "Bearer good-token"});
    // This overload blocks until the responder is called, here from a newly started worker.
    const HttpResponse waited = router.dispatch(router.match(HttpMethod::Post, "/slow"), request);
    EXPECT_EQ(nlohmann::json::parse(waited.body)["data"], "user-1");
    // The waiting call started another worker, which has to be joined before the vector is
    // destroyed.
    for (std::thread &worker : workers)
        if (worker.joinable())
            worker.join();
}

} // namespace

TEST(AsyncRouteTest, aPublicRouteAnswersFromItsWorkerWithoutAToken)
{
    // No authenticator is given, and the public route needs none.
    Router router;
    std::thread worker;
    router.addPublicAsync(HttpMethod::Post, "/open", [&](const HttpRequest &, Responder respond) {
        worker = std::thread([respond] {
            respond(envelopeOk("later"));
            respond(envelopeOk("a second answer is dropped"));
        });
    });
    Answers answers;
    run(router, "/open", "", answers);
    // Joined before reading, since the worker gives the answer.
    worker.join();
    ASSERT_EQ(answers.responses.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(answers.responses[0].body)["data"], "later");
}
