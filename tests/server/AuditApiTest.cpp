// The audit log as the settings dialog reads it: the caller's own newest entries.
#include "support/ServerProcess.h"
#include "support/ServiceClients.h"

#include <gtest/gtest.h>

using namespace brivane::server::testing;

namespace {

class AuditApiTest : public RunningServerTest
{
protected:
    // Fetches the caller's recent entries; the default query asks for twenty.
    static nlohmann::json recent(const std::string &token, const std::string &query = "?limit=20")
    {
        return api().get("/api/v1/audit_logs/recent" + query, token).json();
    }
};

TEST_F(AuditApiTest, signInsAndFailedSignInsAreListedNewestFirst)
{
    // A fresh address per test keeps entries apart on the shared server.
    const std::string email = newEmail();
    // Adding the user through the data directory is itself audited, as the SIGNUP entry below
    // shows.
    ASSERT_EQ(addUser(s_server->dataDir(), email, "pass-word-1").exitCode, 0);
    // A failed sign-in for a known account is logged against that account.
    EXPECT_TRUE(api().login(email, "not-it").empty());
    const std::string token = api().login(email, "pass-word-1");
    ASSERT_FALSE(token.empty());
    const std::string userId = api().get("/api/v1/auth/me", token).json()["data"]["id"];

    const nlohmann::json reply = recent(token);
    ASSERT_EQ(reply["code"], "0000");
    const nlohmann::json &entries = reply["data"];
    // Three entries, newest first: the successful login, the failed one, and the signup.
    ASSERT_EQ(entries.size(), 3u) << entries;
    const std::vector<std::pair<std::string, std::string>> expected {
        {"LOGIN", "SUCCESS"}, {"LOGIN", "FAILED"}, {"SIGNUP", "SUCCESS"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i]["actionType"], expected[i].first);
        EXPECT_EQ(entries[i]["result"], expected[i].second);
        EXPECT_EQ(entries[i]["userId"], userId);
        EXPECT_EQ(entries[i]["connectionId"], "");
        EXPECT_FALSE(entries[i]["id"].get<std::string>().empty());
        // Every timestamp has the same 24-character length, which makes the string comparison
        // below an ordering check.
        EXPECT_EQ(entries[i]["createdAt"].get<std::string>().size(), 24u);
        // The rejected password must not be copied into any detail text.
        EXPECT_EQ(entries[i]["detail"].get<std::string>().find("not-it"), std::string::npos);
    }
    // Only the two sign-ins are checked for the loopback address.
    EXPECT_EQ(entries[0]["ipAddress"], "127.0.0.1");
    EXPECT_EQ(entries[1]["ipAddress"], "127.0.0.1");
    EXPECT_GT(entries[0]["createdAt"], entries[1]["createdAt"]);
}

TEST_F(AuditApiTest, eachUserSeesOnlyTheirOwnEntries)
{
    const std::string alice = newEmail();
    const std::string bob = newEmail();
    ASSERT_EQ(addUser(s_server->dataDir(), alice, "pass-word-2").exitCode, 0);
    ASSERT_EQ(addUser(s_server->dataDir(), bob, "pass-word-2").exitCode, 0);
    const std::string aliceToken = api().login(alice, "pass-word-2");
    EXPECT_TRUE(api().login(alice, "wrong-one").empty());
    // A failed sign-in for an unknown address belongs to no user and shows up in neither list.
    EXPECT_TRUE(api().login("stranger@example.com", "wrong-one").empty());
    const std::string bobToken = api().login(bob, "pass-word-2");

    const std::string bobId = api().get("/api/v1/auth/me", bobToken).json()["data"]["id"];
    const nlohmann::json bobEntries = recent(bobToken)["data"];
    // Bob has his signup and his login; Alice's three include her failed sign-in.
    ASSERT_EQ(bobEntries.size(), 2u) << bobEntries;
    for (const auto &entry : bobEntries)
        EXPECT_EQ(entry["userId"], bobId);
    EXPECT_EQ(recent(aliceToken)["data"].size(), 3u);
}

TEST_F(AuditApiTest, theLimitIsClamped)
{
    const std::string email = newEmail();
    ASSERT_EQ(addUser(s_server->dataDir(), email, "pass-word-3").exitCode, 0);
    const std::string token = api().login(email, "pass-word-3");
    // Vault uploads are audited and cheap: enough of them to pass the largest page.
    for (int i = 0; i < 105; ++i) {
        ASSERT_EQ(api()
                      .put("/api/v1/credential_vault",
                           {{"scopeType", "user"},
                            {"vaultVersion", 1},
                            {"salt", "c2FsdA=="},
                            {"encryptedVaultKey", "password-derived"},
                            {"encryptedBlob", "blob-" + std::to_string(i)},
                            {"blobSha256", "x"},
                            {"deviceId", "d"}},
                           token)
                      .json()["code"],
                  "0000");
    }
    struct Case
    {
        std::string query;
        std::size_t entries;
    };
    // Zero and negative limits become 1, a missing one 20, and anything above 100, even a number
    // too large for an integer, becomes 100; with 107 entries on hand every cap is reachable.
    for (const Case &c :
         {Case {"?limit=1", 1}, Case {"?limit=0", 1}, Case {"?limit=-5", 1}, Case {"?limit=20", 20},
          Case {"", 20}, Case {"?limit=1000", 100}, Case {"?limit=99999999999999999999999", 100}}) {
        SCOPED_TRACE(c.query);
        const nlohmann::json reply = recent(token, c.query);
        ASSERT_EQ(reply["code"], "0000");
        EXPECT_EQ(reply["data"].size(), c.entries);
    }
    // The newest entry is the last vault upload, whose detail starts with this text.
    EXPECT_EQ(
        recent(token, "?limit=1")["data"][0]["detail"].get<std::string>().find("encrypted credential vault"),
        0u);
    // Text that is not a number is refused with 400 rather than clamped.
    const HttpReply bad = api().get("/api/v1/audit_logs/recent?limit=ten", token);
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(bad.json()["code"], "INVALID_ARGUMENT");
}

} // namespace
