// The connection records over HTTP: what create, update, get, list and delete answer, what they refuse, and
// that one user never reaches another's records.
#include "support/ServerProcess.h"
#include "support/ServiceClients.h"

#include <gtest/gtest.h>

using namespace brivane::server::testing;

namespace {

nlohmann::json form(const std::string &name = "Production web")
{
    return {{"connectionName", name},
            {"host", "web-1.example.com"},
            {"port", 2222},
            {"username", "deploy"},
            {"authType", 1},
            {"connectTimeout", 15},
            {"keepaliveInterval", 30},
            {"compression", true},
            {"strictHostKeyCheck", false},
            {"jumpEnabled", false}};
}

class ConnectionApiTest : public RunningServerTest
{
protected:
    static nlohmann::json create(const nlohmann::json &body, const std::string &token)
    {
        return api().post("/api/v1/ssh/create_connection", body, token).json();
    }
    static nlohmann::json get(const std::string &id, const std::string &token)
    {
        return api().get("/api/v1/ssh/get_connection?connectionId=" + urlEncode(id), token).json();
    }
    static nlohmann::json list(const std::string &token)
    {
        return api().get("/api/v1/ssh/connection_list", token).json();
    }
    static HttpReply postWithoutBody(const std::string &call, const std::string &id, const std::string &token)
    {
        return api().send("POST", "/api/v1/ssh/" + call + "?connectionId=" + urlEncode(id), "", token);
    }
};

TEST_F(ConnectionApiTest, aCreatedRecordIsAnsweredListedAndFetchedWithoutAnyCredential)
{
    const std::string token = signedInUser();
    nlohmann::json imported = form();
    // An import passes the credentials of its file along; they are not kept.
    imported["password"] = "import-password-7d1c";
    imported["privateKey"] =
        "-----BEGIN OPENSSH PRIVATE KEY-----\nimported\n-----END OPENSSH PRIVATE KEY-----";
    imported["rememberCredential"] = true;
    imported["startupCommand"] = "cd /srv && ls -la";
    const nlohmann::json created = create(imported, token);
    ASSERT_EQ(created["code"], "0000") << created;

    const nlohmann::json &record = created["data"];
    EXPECT_FALSE(record["connectionId"].get<std::string>().empty());
    EXPECT_EQ(record["connectionName"], "Production web");
    EXPECT_EQ(record["host"], "web-1.example.com");
    EXPECT_EQ(record["port"], 2222);
    EXPECT_EQ(record["username"], "deploy");
    EXPECT_EQ(record["authType"], 1);
    EXPECT_EQ(record["status"], 0);
    EXPECT_EQ(record["compression"], true);
    EXPECT_EQ(record["strictHostKeyCheck"], false);
    EXPECT_EQ(record["jumpEnabled"], false);
    EXPECT_FALSE(record.contains("jumpConnectionId"));
    EXPECT_EQ(record["connectTimeout"], 15);
    EXPECT_EQ(record["keepaliveInterval"], 30);
    EXPECT_EQ(record["startupCommand"], "cd /srv && ls -la");
    EXPECT_EQ(record["createdAt"].get<std::string>().size(), 24u) << "ISO time with milliseconds";
    EXPECT_EQ(record["updatedAt"], record["createdAt"]);
    for (const char *secret : {"password", "privateKey", "rememberCredential"})
        EXPECT_FALSE(record.contains(secret)) << secret;

    const std::string id = record["connectionId"];
    EXPECT_EQ(get(id, token)["data"], record);
    const nlohmann::json listed = list(token);
    ASSERT_EQ(listed["code"], "0000");
    ASSERT_EQ(listed["data"].size(), 1u);
    EXPECT_EQ(listed["data"][0], record);
}

TEST_F(ConnectionApiTest, absentOptionsTakeTheirDefaultsAndTheListKeepsCreationOrder)
{
    const std::string token = signedInUser();
    const nlohmann::json minimal = {{"connectionName", "a"}, {"host", " 10.0.0.5 "}, {"username", " root "}};
    const nlohmann::json first = create(minimal, token);
    ASSERT_EQ(first["code"], "0000") << first;
    EXPECT_EQ(first["data"]["host"], "10.0.0.5") << "trimmed";
    EXPECT_EQ(first["data"]["username"], "root");
    EXPECT_EQ(first["data"]["port"], 22);
    EXPECT_EQ(first["data"]["authType"], 1);
    EXPECT_EQ(first["data"]["strictHostKeyCheck"], true);
    EXPECT_EQ(first["data"]["compression"], false);
    EXPECT_EQ(first["data"]["connectTimeout"], 30);
    EXPECT_EQ(first["data"]["keepaliveInterval"], 60);
    EXPECT_EQ(first["data"]["startupCommand"], "");

    ASSERT_EQ(create(form("b"), token)["code"], "0000");
    ASSERT_EQ(create(form("c"), token)["code"], "0000");
    const nlohmann::json listed = list(token)["data"];
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0]["connectionName"], "a");
    EXPECT_EQ(listed[1]["connectionName"], "b");
    EXPECT_EQ(listed[2]["connectionName"], "c");
}

TEST_F(ConnectionApiTest, badFormsAreRefusedClearlyAndNothingIsStored)
{
    const std::string token = signedInUser();
    const auto without = [](const char *field) {
        nlohmann::json body = form();
        body.erase(field);
        return body;
    };
    const auto with = [](const char *field, const nlohmann::json &value) {
        nlohmann::json body = form();
        body[field] = value;
        return body;
    };
    struct Case
    {
        const char *name;
        std::string body;
        int status;
        const char *code;
        const char *infoMentions;
    };
    const std::vector<Case> cases {
        {"malformed JSON", R"({"connectionName": )", 400, "INVALID_JSON", "JSON"},
        {"no host", without("host").dump(), 400, "INVALID_ARGUMENT", "host"},
        {"no username", without("username").dump(), 400, "INVALID_ARGUMENT", "username"},
        {"no name", without("connectionName").dump(), 400, "INVALID_ARGUMENT", "connectionName"},
        {"blank name", with("connectionName", "   ").dump(), 400, "INVALID_ARGUMENT", "connectionName"},
        {"blank host", with("host", " ").dump(), 400, "INVALID_ARGUMENT", "host"},
        {"host with a space", with("host", "web 1").dump(), 400, "INVALID_ARGUMENT", "host"},
        {"port 0", with("port", 0).dump(), 400, "INVALID_ARGUMENT", "port"},
        {"port 65536", with("port", 65536).dump(), 400, "INVALID_ARGUMENT", "port"},
        {"port as text", with("port", "22").dump(), 400, "INVALID_ARGUMENT", "port"},
        {"unknown auth type", with("authType", 3).dump(), 400, "INVALID_ARGUMENT", "authType"},
        {"compression as text", with("compression", "yes").dump(), 400, "INVALID_ARGUMENT", "compression"},
        {"negative keep-alive", with("keepaliveInterval", -1).dump(), 400, "INVALID_ARGUMENT",
         "keepaliveInterval"},
        {"connect time-out beyond the editor's 120 s", with("connectTimeout", 121).dump(), 400,
         "INVALID_ARGUMENT", "connectTimeout"},
        {"jump host without id", with("jumpEnabled", true).dump(), 400, "INVALID_ARGUMENT",
         "jumpConnectionId"},
        {"jump host unknown",
         [&] {
             nlohmann::json body = with("jumpEnabled", true);
             body["jumpConnectionId"] = "3f0c0b9e-0000-4000-8000-000000000000";
             return body.dump();
         }(),
         200, "INVALID_JUMP_HOST", "jump host"},
        {"huge body", std::string(512 * 1024, ' '), 413, "PAYLOAD_TOO_LARGE", "larger"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HttpReply reply = api().send("POST", "/api/v1/ssh/create_connection", c.body, token);
        EXPECT_EQ(reply.status, c.status);
        const nlohmann::json body = reply.json();
        EXPECT_EQ(body["code"], c.code) << reply.body;
        EXPECT_NE(body["info"].get<std::string>().find(c.infoMentions), std::string::npos) << body["info"];
        EXPECT_TRUE(body["data"].is_null());
    }
    EXPECT_TRUE(list(token)["data"].empty());
}

TEST_F(ConnectionApiTest, anUpdateReplacesTheSettingsAndARefusedOneChangesNothing)
{
    const std::string token = signedInUser();
    const nlohmann::json jump = create(form("bastion"), token)["data"];
    const nlohmann::json original = create(form("app"), token)["data"];
    const std::string id = original["connectionId"];

    nlohmann::json changed = {{"connectionId", id},
                              {"connectionName", "app (renamed)"},
                              {"host", "10.1.2.3"},
                              {"port", 22},
                              {"username", "ops"},
                              {"authType", 2},
                              {"startupCommand", "uptime"},
                              {"jumpEnabled", true},
                              {"jumpConnectionId", jump["connectionId"]}};
    const nlohmann::json updated = api().post("/api/v1/ssh/update_connection", changed, token).json();
    ASSERT_EQ(updated["code"], "0000") << updated;
    EXPECT_EQ(updated["data"]["connectionName"], "app (renamed)");
    EXPECT_EQ(updated["data"]["host"], "10.1.2.3");
    EXPECT_EQ(updated["data"]["authType"], 2);
    EXPECT_EQ(updated["data"]["jumpEnabled"], true);
    EXPECT_EQ(updated["data"]["jumpConnectionId"], jump["connectionId"]);
    EXPECT_EQ(updated["data"]["compression"], false) << "an absent option is reset to its default";
    EXPECT_EQ(updated["data"]["strictHostKeyCheck"], true);
    EXPECT_EQ(updated["data"]["createdAt"], original["createdAt"]);
    EXPECT_GE(updated["data"]["updatedAt"], original["updatedAt"]);
    EXPECT_EQ(get(id, token)["data"], updated["data"]);

    const auto refused = [&](nlohmann::json body) {
        return api().post("/api/v1/ssh/update_connection", body, token).json();
    };
    nlohmann::json self = changed;
    self["jumpConnectionId"] = id;
    EXPECT_EQ(refused(self)["code"], "INVALID_JUMP_HOST");
    nlohmann::json badPort = changed;
    badPort["port"] = -5;
    EXPECT_EQ(refused(badPort)["code"], "INVALID_ARGUMENT");
    nlohmann::json noId = changed;
    noId.erase("connectionId");
    EXPECT_EQ(refused(noId)["code"], "INVALID_ARGUMENT");
    nlohmann::json unknown = changed;
    unknown["connectionId"] = "no-such-connection";
    const nlohmann::json missing = refused(unknown);
    EXPECT_EQ(missing["code"], "NOT_FOUND");
    EXPECT_EQ(missing["info"], "Connection not found");
    EXPECT_EQ(get(id, token)["data"], updated["data"]);
}

TEST_F(ConnectionApiTest, aDeletedRecordIsGoneAndAJumpHostMayBeDeletedUnderItsUser)
{
    const std::string token = signedInUser();
    const std::string jumpId = create(form("bastion"), token)["data"]["connectionId"];
    nlohmann::json through = form("inner");
    through["jumpEnabled"] = true;
    through["jumpConnectionId"] = jumpId;
    const std::string innerId = create(through, token)["data"]["connectionId"];

    EXPECT_EQ(postWithoutBody("delete_connection", jumpId, token).json()["code"], "0000");
    EXPECT_EQ(get(jumpId, token)["code"], "NOT_FOUND");
    EXPECT_EQ(postWithoutBody("delete_connection", jumpId, token).json()["code"], "NOT_FOUND");
    // The record that used it keeps its setting; connecting it says the jump host is gone.
    EXPECT_EQ(get(innerId, token)["data"]["jumpConnectionId"], jumpId);
    const nlohmann::json connect =
        api()
            .post("/api/v1/ssh/connect?connectionId=" + innerId, {{"authType", 1}, {"password", "x"}}, token)
            .json();
    EXPECT_EQ(connect["code"], "INVALID_JUMP_HOST") << connect;

    const HttpReply noId = api().send("POST", "/api/v1/ssh/delete_connection", "", token);
    EXPECT_EQ(noId.status, 400);
    EXPECT_EQ(noId.json()["code"], "INVALID_ARGUMENT");
    EXPECT_EQ(list(token)["data"].size(), 1u);
}

TEST_F(ConnectionApiTest, anotherUsersRecordsAnswerAsIfTheyDidNotExist)
{
    const std::string alice = signedInUser();
    const std::string bob = signedInUser();
    const nlohmann::json record = create(form("alice's"), alice)["data"];
    const std::string id = record["connectionId"];

    EXPECT_TRUE(list(bob)["data"].empty());
    EXPECT_EQ(get(id, bob)["code"], "NOT_FOUND");
    nlohmann::json takeover = form("bob's now");
    takeover["connectionId"] = id;
    EXPECT_EQ(api().post("/api/v1/ssh/update_connection", takeover, bob).json()["code"], "NOT_FOUND");
    EXPECT_EQ(postWithoutBody("delete_connection", id, bob).json()["code"], "NOT_FOUND");
    EXPECT_EQ(postWithoutBody("disconnect", id, bob).json()["code"], "NOT_FOUND");
    EXPECT_EQ(api().post("/api/v1/ssh/connect?connectionId=" + id, {{"password", "x"}}, bob).json()["code"],
              "NOT_FOUND");

    nlohmann::json viaAlice = form("through alice's");
    viaAlice["jumpEnabled"] = true;
    viaAlice["jumpConnectionId"] = id;
    nlohmann::json viaNobody = viaAlice;
    viaNobody["jumpConnectionId"] = "no-such-connection";
    const nlohmann::json refused = create(viaAlice, bob);
    EXPECT_EQ(refused["code"], "INVALID_JUMP_HOST");
    EXPECT_EQ(refused["info"], create(viaNobody, bob)["info"]) << "the same answer as for a missing record";
    EXPECT_EQ(api().post("/api/v1/ssh/test_connection", viaAlice, bob).json()["code"], "INVALID_JUMP_HOST");

    EXPECT_EQ(get(id, alice)["data"], record);
}

TEST_F(ConnectionApiTest, everyCallWantsAValidToken)
{
    const std::vector<std::pair<std::string, std::string>> calls {
        {"POST", "/api/v1/ssh/create_connection"},
        {"POST", "/api/v1/ssh/update_connection"},
        {"POST", "/api/v1/ssh/delete_connection?connectionId=x"},
        {"GET", "/api/v1/ssh/get_connection?connectionId=x"},
        {"GET", "/api/v1/ssh/connection_list"},
        {"POST", "/api/v1/ssh/connect?connectionId=x"},
        {"POST", "/api/v1/ssh/test_connection"},
        {"POST", "/api/v1/ssh/disconnect?connectionId=x"},
    };
    for (const auto &[method, target] : calls) {
        SCOPED_TRACE(target);
        for (const std::string token : {"", "not-a-token"}) {
            const HttpReply reply = api().send(method, target, method == "POST" ? form().dump() : "", token);
            EXPECT_EQ(reply.status, 401);
            EXPECT_EQ(reply.json()["code"], "401");
        }
    }
}

} // namespace
