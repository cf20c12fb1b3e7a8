// The encrypted credential vault record and the device keys: stored as sent, per user, never half-way.
#include "support/ServerProcess.h"
#include "support/ServiceClients.h"

#include <gtest/gtest.h>

using namespace brivane::server::testing;

namespace {

// Only salt and blob vary, so a test can rebuild the exact record it sent and compare it field by
// field.
nlohmann::json vaultRecord(const std::string &salt, const std::string &blob)
{
    return {{"scopeType", "user"},
            {"vaultVersion", 1},
            {"salt", salt},
            {"encryptedVaultKey", "password-derived"},
            {"encryptedBlob", blob},
            {"blobSha256", "n4bQgYhMfWWaL+qgxVrQFaO/TxsrC4Is0V1sFbDwCgg="},
            {"deviceId", "3b241101-e2bb-4255-8caf-4136c566a962"}};
}

// No setup of its own: uses RunningServerTest's server, api() and signedInUser().
class VaultApiTest : public RunningServerTest
{
};

TEST_F(VaultApiTest, theRecordIsStoredAsSentAndReplacedByTheNextUpload)
{
    const std::string token = signedInUser();
    // Before any upload, the answer succeeds and has a data key that is null, not missing.
    const nlohmann::json empty = api().get("/api/v1/credential_vault", token).json();
    ASSERT_EQ(empty["code"], "0000");
    EXPECT_TRUE(empty.contains("data") && empty["data"].is_null());

    const std::string blob = R"({"iv":"AAECAwQFBgcICQoL","data":"c2VjcmV0LWNpcGhlcnRleHQ="})";
    const nlohmann::json first =
        api().put("/api/v1/credential_vault", vaultRecord("c2FsdC1vbmU=", blob), token).json();
    ASSERT_EQ(first["code"], "0000") << first;
    // Every field sent comes back unchanged in the store's answer.
    for (const char *field : {"scopeType", "vaultVersion", "salt", "encryptedVaultKey", "encryptedBlob",
                              "blobSha256", "deviceId"})
        EXPECT_EQ(first["data"][field], vaultRecord("c2FsdC1vbmU=", blob)[field]) << field;
    // 24 characters fits the form YYYY-MM-DDTHH:MM:SS.mmmZ: 4+1+2+1+2 for the date, 1+2+1+2+1+2
    // for the time, then 1+3 and the Z.
    EXPECT_EQ(first["data"]["updatedAt"].get<std::string>().size(), 24u) << "ISO time with milliseconds";

    const nlohmann::json fetched = api().get("/api/v1/credential_vault", token).json();
    EXPECT_EQ(fetched["data"], first["data"]);

    const nlohmann::json second =
        api().put("/api/v1/credential_vault", vaultRecord("c2FsdC10d28=", "{}"), token).json();
    ASSERT_EQ(second["code"], "0000");
    EXPECT_EQ(second["data"]["salt"], "c2FsdC10d28=");
    EXPECT_EQ(second["data"]["encryptedBlob"], "{}");
    // The second upload replaces the record in place: same id and createdAt. updatedAt is not
    // earlier, and fixed-width ISO strings compare in time order.
    EXPECT_EQ(second["data"]["id"], first["data"]["id"]);
    EXPECT_EQ(second["data"]["createdAt"], first["data"]["createdAt"]);
    EXPECT_GE(second["data"]["updatedAt"], first["data"]["updatedAt"]);
}

TEST_F(VaultApiTest, deviceKeysArePublishedPerDevice)
{
    const std::string token = signedInUser();
    // keyId is the same on every call, so only deviceId decides whether a key is replaced or
    // added.
    const auto publish = [&](const std::string &deviceId, const std::string &publicKey) {
        return api()
            .put("/api/v1/credential_vault/keys/me",
                 {{"keyId", "primary-device-key"},
                  {"publicKey", publicKey},
                  {"algorithm", "P-256-ECDH-A256GCM"},
                  {"deviceId", deviceId}},
                 token)
            .json();
    };
    const nlohmann::json first = publish("device-a", R"({"kty":"EC","crv":"P-256","x":"a","y":"b"})");
    ASSERT_EQ(first["code"], "0000") << first;
    ASSERT_EQ(first["data"].size(), 1u);
    EXPECT_EQ(first["data"][0]["deviceId"], "device-a");
    EXPECT_EQ(first["data"][0]["algorithm"], "P-256-ECDH-A256GCM");

    // Publishing again for device-a keeps the list at one entry.
    EXPECT_EQ(publish("device-a", R"({"kty":"EC","crv":"P-256","x":"c","y":"d"})")["data"].size(), 1u)
        << "the same device's key is replaced";
    const nlohmann::json both = publish("device-b", R"({"kty":"EC"})");
    ASSERT_EQ(both["data"].size(), 2u);
    // device-a stays first in the list and holds its replacement key.
    EXPECT_EQ(both["data"][0]["publicKey"], R"({"kty":"EC","crv":"P-256","x":"c","y":"d"})");
}

TEST_F(VaultApiTest, oneUserNeverSeesOrChangesAnothersVault)
{
    const std::string alice = signedInUser();
    const std::string bob = signedInUser();
    ASSERT_EQ(
        api().put("/api/v1/credential_vault", vaultRecord("YWxpY2U=", "alice-blob"), alice).json()["code"],
        "0000");
    // The second user sees no record after the first user stores one.
    EXPECT_TRUE(api().get("/api/v1/credential_vault", bob).json()["data"].is_null());

    ASSERT_EQ(api().put("/api/v1/credential_vault", vaultRecord("Ym9i", "bob-blob"), bob).json()["code"],
              "0000");
    // After both users store, each still reads back only their own blob.
    EXPECT_EQ(api().get("/api/v1/credential_vault", alice).json()["data"]["encryptedBlob"], "alice-blob");
    EXPECT_EQ(api().get("/api/v1/credential_vault", bob).json()["data"]["encryptedBlob"], "bob-blob");
}

TEST_F(VaultApiTest, aBadRecordIsRefusedAndTheStoredOneStays)
{
    const std::string token = signedInUser();
    const nlohmann::json good = vaultRecord("Z29vZA==", "good-blob");
    ASSERT_EQ(api().put("/api/v1/credential_vault", good, token).json()["code"], "0000");

    // Starts from a valid template and removes the field (for a discarded value) or overwrites it.
    // It returns text, so bodies that are not valid JSON fit in the same table.
    const auto changed = [&](const char *field, const nlohmann::json &value) {
        nlohmann::json record = vaultRecord("YmFk", "bad-blob");
        if (value.is_discarded())
            record.erase(field);
        else
            record[field] = value;
        return record.dump();
    };
    // A discarded value marks "remove the field", because null is a real value tested separately.
    const nlohmann::json missing = nlohmann::json(nlohmann::json::value_t::discarded);
    struct Case
    {
        const char *name;
        std::string body;
        int status;
        const char *code;
    };
    // One byte over 4 MiB in the blob is refused as a bad argument, while a 5 MiB blob makes the
    // request body itself too large (413). Cutting the valid record's JSON at 60 characters leaves
    // it unterminated.
    const std::vector<Case> cases {
        {"blob missing", changed("encryptedBlob", missing), 400, "INVALID_ARGUMENT"},
        {"blob null", changed("encryptedBlob", nullptr), 400, "INVALID_ARGUMENT"},
        {"blob empty", changed("encryptedBlob", ""), 400, "INVALID_ARGUMENT"},
        {"version as text", changed("vaultVersion", "1"), 400, "INVALID_ARGUMENT"},
        {"version fractional", changed("vaultVersion", 1.5), 400, "INVALID_ARGUMENT"},
        {"salt a number", changed("salt", 5), 400, "INVALID_ARGUMENT"},
        {"device id missing", changed("deviceId", missing), 400, "INVALID_ARGUMENT"},
        {"another scope", changed("scopeType", "team"), 400, "INVALID_ARGUMENT"},
        {"blob too large", changed("encryptedBlob", std::string(4 * 1024 * 1024 + 1, 'b')), 400,
         "INVALID_ARGUMENT"},
        {"body too large", changed("encryptedBlob", std::string(5 * 1024 * 1024, 'b')), 413,
         "PAYLOAD_TOO_LARGE"},
        {"cut-off JSON", good.dump().substr(0, 60), 400, "INVALID_JSON"},
        {"not an object", "[1,2,3]", 400, "INVALID_JSON"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HttpReply reply = api().send("PUT", "/api/v1/credential_vault", c.body, token);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.json()["code"], c.code);
        // Every refusal must carry a non-empty info text.
        EXPECT_FALSE(reply.json()["info"].get<std::string>().empty());
    }
    // After every refusal, the record stored first is untouched.
    EXPECT_EQ(api().get("/api/v1/credential_vault", token).json()["data"]["encryptedBlob"], "good-blob");
}


TEST_F(VaultApiTest, aStoreOnTopOfAnUnseenRevisionIsAConflictThatChangesNothing)
{
    const std::string token = signedInUser();
    // expectedRevision is set only when given, and nullopt means an unconditional store.
    const auto put = [&](const std::string &blob, std::optional<std::int64_t> expected) {
        nlohmann::json record = vaultRecord("c2FsdA==", blob);
        if (expected)
            record["expectedRevision"] = *expected;
        return api().send("PUT", "/api/v1/credential_vault", record.dump(), token);
    };
    const auto stored = [&] { return api().get("/api/v1/credential_vault", token).json()["data"]; };

    // Expecting revision 4 with nothing stored is a conflict. It is answered with HTTP 200 and
    // null data, and nothing is created.
    const HttpReply notThereYet = put("ghost", 4);
    EXPECT_EQ(notThereYet.status, 200);
    EXPECT_EQ(notThereYet.json()["code"], "VAULT_CONFLICT");
    EXPECT_TRUE(notThereYet.json()["data"].is_null());
    EXPECT_TRUE(stored().is_null()) << "a conflict creates no record";

    // Expecting 0 matches "no record yet". The first store gets revision 1, and each later store
    // adds 1.
    const nlohmann::json first = put("one", 0).json();
    ASSERT_EQ(first["code"], "0000") << first;
    EXPECT_EQ(first["data"]["revision"], 1);
    EXPECT_EQ(put("two", 1).json()["data"]["revision"], 2);

    struct Case
    {
        const char *name;
        std::int64_t expected;
    };
    // With revision 2 stored, an older (1), empty (0) or future (3) expectation is refused. The
    // answer carries the stored copy.
    for (const Case &c : {Case {"an older revision", 1}, Case {"none yet", 0}, Case {"a future one", 3}}) {
        SCOPED_TRACE(c.name);
        const HttpReply refused = put("stale", c.expected);
        EXPECT_EQ(refused.status, 200);
        EXPECT_EQ(refused.json()["code"], "VAULT_CONFLICT");
        EXPECT_FALSE(refused.json()["info"].get<std::string>().empty());
        EXPECT_EQ(refused.json()["data"]["encryptedBlob"], "two") << "the answer carries the stored copy";
        EXPECT_EQ(refused.json()["data"]["revision"], 2);
    }
    EXPECT_EQ(stored()["encryptedBlob"], "two");

    const nlohmann::json unconditional = put("three", std::nullopt).json();
    EXPECT_EQ(unconditional["data"]["revision"], 3) << "without an expectation the store always happens";
    // A negative expectation is a bad request (400), not a conflict.
    EXPECT_EQ(put("bad", -1).status, 400);
}

} // namespace
