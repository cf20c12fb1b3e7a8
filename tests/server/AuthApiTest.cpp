// Sign-in over the API, the signed-in user, and every way a token is refused.
#include "support/ServerProcess.h"
#include "support/ServiceClients.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace brivane::server::testing;

namespace {

class AuthApiTest : public RunningServerTest
{
protected:
    static std::string newUser(const std::string &password, const std::string &displayName = {})
    {
        const std::string email = newEmail();
        EXPECT_EQ(addUser(s_server->dataDir(), email, password, displayName).exitCode, 0);
        return email;
    }
    // Moves a token's expiry into the past, as time would.
    static void expireAllTokensOf(const std::string &userId)
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open((s_server->dataDir() / "brivane.db").c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE access_tokens SET expires_at = 1 WHERE user_id = ?", -1,
                                     &statement, nullptr),
                  SQLITE_OK);
        sqlite3_bind_text(statement, 1, userId.c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }
};

TEST_F(AuthApiTest, loginGivesATokenThatIdentifiesTheUser)
{
    const std::string email = newUser("pass-word-1", "Cy Doe");
    std::string shouted = email;
    for (char &c : shouted)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const nlohmann::json reply =
        api()
            .post("/api/v1/auth/login", {{"email", "  " + shouted + " "}, {"password", "pass-word-1"}})
            .json();
    ASSERT_EQ(reply["code"], "0000") << reply;
    const std::string token = reply["data"]["accessToken"];
    EXPECT_EQ(token.size(), 43u);
    const nlohmann::json &user = reply["data"]["user"];
    EXPECT_EQ(user["email"], email);
    EXPECT_EQ(user["displayName"], "Cy Doe");
    EXPECT_EQ(user["status"], 1);
    EXPECT_FALSE(user["id"].get<std::string>().empty());

    const nlohmann::json me = api().get("/api/v1/auth/me", token).json();
    ASSERT_EQ(me["code"], "0000");
    EXPECT_EQ(me["data"]["id"], user["id"]);
    EXPECT_EQ(me["data"]["email"], email);
    EXPECT_EQ(me["data"]["displayName"], "Cy Doe");
    EXPECT_EQ(me["data"]["status"], 1);
    EXPECT_FALSE(me["data"].contains("passwordHash"));
}

TEST_F(AuthApiTest, aFailedLoginIsAReadableEnvelope)
{
    const std::string email = newUser("pass-word-2");
    for (const auto &[who, password] : {std::pair {email, "wrong-password"},
                                        std::pair {std::string("nobody@example.com"), "pass-word-2"}}) {
        const HttpReply reply = api().post("/api/v1/auth/login", {{"email", who}, {"password", password}});
        EXPECT_EQ(reply.status, 200) << "the app shows `info` only for 2xx answers";
        EXPECT_EQ(reply.json()["code"], "INVALID_CREDENTIALS");
        EXPECT_EQ(reply.json()["info"], "Incorrect e-mail or password");
        EXPECT_TRUE(reply.json()["data"].is_null());
    }
}

TEST_F(AuthApiTest, tokensThatAreMissingUnknownExpiredOrRevokedAre401)
{
    const std::string email = newUser("pass-word-3");
    const std::string kept = api().login(email, "pass-word-3");
    const std::string revoked = api().login(email, "pass-word-3");
    ASSERT_FALSE(kept.empty());
    ASSERT_EQ(api().post("/api/v1/auth/logout", nlohmann::json::object(), revoked).json()["code"], "0000");

    const std::string otherEmail = newUser("pass-word-3");
    const std::string expired = api().login(otherEmail, "pass-word-3");
    expireAllTokensOf(api().get("/api/v1/auth/me", expired).json()["data"]["id"]);

    struct Case
    {
        const char *name;
        Headers headers;
    };
    const std::vector<Case> cases {
        {"no header", {}},
        {"empty bearer", {{"Authorization", "Bearer "}}},
        {"other scheme", {{"Authorization", "Basic " + kept}}},
        {"unknown token", {{"Authorization", "Bearer " + std::string(43, 'x')}}},
        {"token with junk", {{"Authorization", "Bearer " + kept + "!"}}},
        {"revoked token", {{"Authorization", "Bearer " + revoked}}},
        {"expired token", {{"Authorization", "Bearer " + expired}}},
    };
    const std::vector<std::pair<std::string, std::string>> routes {
        {"GET", "/api/v1/auth/me"},
        {"POST", "/api/v1/auth/logout"},
        {"GET", "/api/v1/credential_vault"},
        {"PUT", "/api/v1/credential_vault"},
        {"PUT", "/api/v1/credential_vault/keys/me"},
        {"GET", "/api/v1/audit_logs/recent?limit=20"}};
    for (const Case &c : cases) {
        for (const auto &[method, target] : routes) {
            SCOPED_TRACE(std::string(c.name) + ": " + method + " " + target);
            HttpCall call {method, target, method == "GET" ? "" : "{}", c.headers};
            const HttpReply reply = httpCall(s_server->apiPort(), call);
            EXPECT_EQ(reply.status, 401);
            EXPECT_EQ(reply.json()["code"], "401");
        }
    }
    EXPECT_EQ(api().get("/api/v1/auth/me", kept).json()["code"], "0000")
        << "revoking one token leaves the others";
    HttpCall lowerCase {"GET", "/api/v1/auth/me", "", {{"Authorization", "bearer " + kept}}};
    EXPECT_EQ(httpCall(s_server->apiPort(), lowerCase).status, 200) << "the scheme is case-insensitive";
}

TEST_F(AuthApiTest, repeatedFailuresAreSlowedDownForThatEmailOnly)
{
    const std::string email = newUser("pass-word-4");
    const std::string bystander = newUser("pass-word-4");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(
            api()
                .post("/api/v1/auth/login", {{"email", email}, {"password", "guess-" + std::to_string(i)}})
                .json()["code"],
            "INVALID_CREDENTIALS");

    const nlohmann::json blocked =
        api().post("/api/v1/auth/login", {{"email", email}, {"password", "pass-word-4"}}).json();
    EXPECT_EQ(blocked["code"], "TOO_MANY_ATTEMPTS") << "even the right password waits";
    EXPECT_NE(blocked["info"].get<std::string>().find("Try again in"), std::string::npos);
    EXPECT_FALSE(api().login(bystander, "pass-word-4").empty());

    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const std::string token = api().login(email, "pass-word-4");
    ASSERT_FALSE(token.empty()) << "the wait is over";
    const nlohmann::json audit = api().get("/api/v1/audit_logs/recent?limit=20", token).json();
    std::vector<std::string> results;
    for (const auto &entry : audit["data"])
        results.push_back(entry["result"]);
    EXPECT_EQ(results,
              (std::vector<std::string> {"SUCCESS", "BLOCKED", "FAILED", "FAILED", "FAILED", "FAILED",
                                         "FAILED", "SUCCESS"}));
}

TEST_F(AuthApiTest, guessesFromManyAddressesDoNotLockTheOwnerOutWhereTheySignedInBefore)
{
    const std::string email = newUser("pass-word-5");
    ASSERT_FALSE(api().login(email, "pass-word-5").empty()) << "the owner signs in from 127.0.0.1";

    // Five failures from each of four addresses: each address alone stays under its own limit, but the
    // twenty together slow the e-mail down for a second for any address new to it, even with the right
    // password...
    for (int host = 2; host <= 5; ++host) {
        const ApiClient attacker(s_server->apiPort(), "127.0.0." + std::to_string(host));
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(attacker
                          .post("/api/v1/auth/login",
                                {{"email", email}, {"password", "guess-" + std::to_string(i)}})
                          .json()["code"],
                      "INVALID_CREDENTIALS")
                << "127.0.0." << host << " guess " << i;
        }
    }
    const ApiClient newcomer(s_server->apiPort(), "127.0.0.9");
    EXPECT_EQ(
        newcomer.post("/api/v1/auth/login", {{"email", email}, {"password", "pass-word-5"}}).json()["code"],
        "TOO_MANY_ATTEMPTS");
    // ... but not where its owner signed in before.
    EXPECT_FALSE(api().login(email, "pass-word-5").empty());
}

TEST_F(AuthApiTest, refusedSignInsAreAuditedOncePerMinuteAndAddress)
{
    const std::string email = newUser("pass-word-6");
    const ApiClient guesser(s_server->apiPort(), "127.0.0.10");
    for (int i = 0; i < 5; ++i)
        guesser.post("/api/v1/auth/login", {{"email", email}, {"password", "guess-" + std::to_string(i)}});
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(
            guesser.post("/api/v1/auth/login", {{"email", email}, {"password", "guess"}}).json()["code"],
            "TOO_MANY_ATTEMPTS");
    }

    const std::string token = api().login(email, "pass-word-6");
    ASSERT_FALSE(token.empty());
    const nlohmann::json audit = api().get("/api/v1/audit_logs/recent?limit=100", token).json();
    int blocked = 0;
    for (const auto &entry : audit["data"]) {
        if (entry["result"] == "BLOCKED") {
            ++blocked;
            EXPECT_EQ(entry["ipAddress"], "127.0.0.10");
        }
    }
    EXPECT_EQ(blocked, 1);
}

TEST(AuthApiLoad, passwordsAreCheckedOffTheListenerAndAFullQueueAnswersBusy)
{
    auto server = ServerProcess::start({"--password-threads", "1", "--password-queue", "1"});
    ASSERT_NE(server, nullptr);
    const std::string email = "load@example.com";
    ASSERT_EQ(addUser(server->dataDir(), email, "pass-word-7").exitCode, 0);
    const ApiClient api(server->apiPort());

    constexpr int SignIns = 10;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<HttpReply> replies;
    std::vector<std::thread> clients;
    for (int i = 0; i < SignIns; ++i) {
        clients.emplace_back([&] {
            HttpReply reply = api.post("/api/v1/auth/login", {{"email", email}, {"password", "pass-word-7"}});
            std::lock_guard lock(mutex);
            replies.push_back(std::move(reply));
            changed.notify_all();
        });
    }
    // Once the first sign-in is refused, one is being checked and one waits: the listener answers meanwhile.
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] {
            return replies.size() == SignIns ||
                std::any_of(replies.begin(), replies.end(),
                            [](const HttpReply &reply) { return reply.json()["code"] == "SERVER_BUSY"; });
        });
    }
    const HttpReply health = api.get("/health");
    std::size_t answeredBeforeHealth = 0;
    {
        std::lock_guard lock(mutex);
        answeredBeforeHealth = replies.size();
    }
    for (std::thread &client : clients)
        client.join();

    EXPECT_EQ(health.status, 200);
    EXPECT_LT(answeredBeforeHealth, std::size_t(SignIns)) << "/health waited for the password checks";
    int signedIn = 0;
    int busy = 0;
    for (const HttpReply &reply : replies) {
        const nlohmann::json body = reply.json();
        EXPECT_EQ(reply.status, 200);
        if (body["code"] == "0000") {
            ++signedIn;
        } else {
            ASSERT_EQ(body["code"], "SERVER_BUSY") << body;
            EXPECT_NE(body["info"].get<std::string>().find("try again in a moment"), std::string::npos);
            ++busy;
        }
    }
    EXPECT_GE(signedIn, 1);
    EXPECT_GE(busy, 1);
}

TEST_F(AuthApiTest, googleSignInIsNotSupported)
{
    const HttpReply reply = api().post("/api/v1/auth/google", {{"credential", "eyJhbGciOi.fake.token"}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json()["code"], "NOT_SUPPORTED");
    EXPECT_NE(reply.json()["info"].get<std::string>().find("not supported"), std::string::npos);
}

} // namespace
