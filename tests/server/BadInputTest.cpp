// Requests the API cannot take: each gets a clear envelope, and the server keeps serving.
#include "support/ServerProcess.h"
#include "support/ServiceClients.h"

#include <gtest/gtest.h>

using namespace brivane::server::testing;

namespace {

class BadInputTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_server = ServerProcess::start(); }
    static void TearDownTestSuite() { s_server.reset(); }
    void SetUp() override { ASSERT_NE(s_server, nullptr); }

    inline static std::unique_ptr<ServerProcess> s_server;
};

TEST_F(BadInputTest, eachBadRequestGetsAnEnvelopeWithItsStatus)
{
    struct Case
    {
        const char *name;
        HttpCall call;
        int status;
        const char *code;
    };
    const std::string login = "/api/v1/auth/login";
    const Headers json {{"Content-Type", "application/json"}};
    const std::vector<Case> cases {
        {"malformed JSON", {"POST", login, "{\"email\": ", json}, 400, "INVALID_JSON"},
        {"empty body", {"POST", login, "", json}, 400, "INVALID_JSON"},
        {"array body", {"POST", login, "[]", json}, 400, "INVALID_JSON"},
        {"invalid UTF-8", {"POST", login, "{\"email\":\"\xff\xfe\"}", json}, 400, "INVALID_JSON"},
        {"email a number", {"POST", login, R"({"email":5,"password":"x"})", json}, 400, "INVALID_ARGUMENT"},
        {"password missing", {"POST", login, R"({"email":"a@example.com"})", json}, 400, "INVALID_ARGUMENT"},
        {"password an object",
         {"POST", login, R"({"email":"a@example.com","password":{}})", json},
         400,
         "INVALID_ARGUMENT"},
        {"deep nesting",
         {"POST", login, std::string(8000, '[') + std::string(8000, ']'), json},
         400,
         "INVALID_JSON"},
        {"huge body", {"POST", login, std::string(2 * 1024 * 1024, ' '), json}, 413, "PAYLOAD_TOO_LARGE"},
        {"huge chunked body",
         {"POST", login, std::string(2 * 1024 * 1024, ' '), json, true},
         413,
         "PAYLOAD_TOO_LARGE"},
        {"unknown route", {"GET", "/api/v1/nothing-here", "", {}}, 404, "NOT_FOUND"},
        {"wrong method", {"GET", login, "", {}}, 405, "METHOD_NOT_ALLOWED"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HttpReply reply = httpCall(s_server->apiPort(), c.call);
        EXPECT_EQ(reply.status, c.status);
        const nlohmann::json body = reply.json();
        EXPECT_EQ(body["code"], c.code) << reply.body;
        EXPECT_FALSE(body["info"].get<std::string>().empty());
        EXPECT_TRUE(body.contains("data") && body["data"].is_null());
    }
}

TEST_F(BadInputTest, aDeeplyNestedLargeBodyDoesNotBringTheServerDown)
{
    ASSERT_EQ(addUser(s_server->dataDir(), "nest@example.com", "pass-word-1").exitCode, 0);
    const std::string token = ApiClient(s_server->apiPort()).login("nest@example.com", "pass-word-1");
    const std::string deep = std::string(2'000'000, '[') + std::string(2'000'000, ']');
    const HttpReply reply =
        ApiClient(s_server->apiPort()).send("PUT", "/api/v1/credential_vault", deep, token);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(ApiClient(s_server->apiPort()).get("/health").json()["code"], "0000");
}

TEST_F(BadInputTest, malformedHttpIsAnsweredAndTheServerKeepsServing)
{
    const std::string answer = rawExchange(s_server->apiPort(), "GARBAGE\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer;
    const std::string longHeader =
        "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Long: " + std::string(64 * 1024, 'a') + "\r\n\r\n";
    EXPECT_EQ(rawExchange(s_server->apiPort(), longHeader).rfind("HTTP/1.1 431", 0), 0u);
    EXPECT_EQ(ApiClient(s_server->apiPort()).get("/health").json()["code"], "0000");
}

} // namespace
