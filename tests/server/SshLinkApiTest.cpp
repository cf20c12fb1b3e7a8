// Live SSH links over HTTP against a real sshd: connect, test and disconnect with each kind of login, jump
// hosts, host keys, dropped links, one user's links out of another's reach, and credentials that never
// come to rest anywhere.
#include "SshTestSupport.h"
#include "sshd/ProcessTools.h"
#include "support/ServerProcess.h"
#include "support/ServiceClients.h"
#include "support/SshServiceTest.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

using namespace brivane::server::testing;
using brivane::server::ssh::testing::closedPort;
using brivane::server::ssh::testing::eventually;
using brivane::server::ssh::testing::SilentListener;
using brivane::server::ssh::testing::unknownPrivateKey;
using brivane::test::TestSshd;

namespace {

// The three logins these tests run. credentialsFor turns each one into a connect body: password
// logins use authType 1, and both key logins use authType 2.
enum class Login { Password, Ed25519Key, RsaPemKey };

// The connect request body for a login on the sshd.
nlohmann::json credentialsFor(const TestSshd &sshd, Login login)
{
    // Each enumerator returns here. The fall-through return below is reached only for a value
    // outside the enum, and yields a null json.
    switch (login) {
    case Login::Password:
        return {{"authType", 1}, {"password", sshd.password()}};
    case Login::Ed25519Key:
        return {{"authType", 2}, {"privateKey", sshd.privateKeyText()}};
    case Login::RsaPemKey:
        return {{"authType", 2}, {"privateKey", sshd.rsaPrivateKeyText()}};
    }
    return {};
}

// The stored record holds no password or key. That is why a test request or a connect has to merge
// credentialsFor into it. authType follows the login, so both key kinds give 2.
nlohmann::json formFor(const TestSshd &sshd, const std::string &name, Login login)
{
    return {{"connectionName", name},
            {"host", "127.0.0.1"},
            {"port", sshd.port()},
            {"username", sshd.username()},
            {"authType", login == Login::Password ? 1 : 2},
            {"connectTimeout", 5},
            {"keepaliveInterval", 0}};
}

// base is taken by value, so the caller's form is never changed. update overwrites only the keys
// that more names. For example, merging {"port", closedPort()} into a formFor result replaces just
// the port and keeps authType 2 and the rest.
nlohmann::json merged(nlohmann::json base, const nlohmann::json &more)
{
    base.update(more);
    return base;
}

// Reads the file as raw bytes, so a search finds a secret even inside a binary database page.
std::string readAll(const std::filesystem::path &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A user of one server, with the calls the tests make.
class Account
{
public:
    // Yes skips registration. The constructor then only logs in to an account already in the data
    // dir, which is what happens after a server restart.
    enum class Exists { No, Yes };

    // Every account gets the same password. The token from login is kept, and each later call
    // sends it, so all requests act as this user.
    Account(const ServerProcess &server, const std::string &email, Exists exists = Exists::No)
        : m_api(server.apiPort())
    {
        if (exists == Exists::No)
            EXPECT_EQ(addUser(server.dataDir(), email, "pass-word-1").exitCode, 0);
        m_token = m_api.login(email, "pass-word-1");
        EXPECT_FALSE(m_token.empty());
    }

    // Expects code "0000" and returns data.connectionId. If the answer carries none, it returns an
    // empty string.
    std::string create(const nlohmann::json &form) const
    {
        const nlohmann::json answer = m_api.post("/api/v1/ssh/create_connection", form, m_token).json();
        EXPECT_EQ(answer["code"], "0000") << answer;
        return answer["data"].value("connectionId", "");
    }
    nlohmann::json update(const nlohmann::json &form) const
    {
        return m_api.post("/api/v1/ssh/update_connection", form, m_token).json();
    }
    nlohmann::json connect(const std::string &id, const nlohmann::json &credentials) const
    {
        // The id goes in the query string, URL-encoded. The credentials go in the body.
        return m_api.post("/api/v1/ssh/connect?connectionId=" + urlEncode(id), credentials, m_token).json();
    }
    nlohmann::json test(const nlohmann::json &formWithSecrets) const
    {
        return m_api.post("/api/v1/ssh/test_connection", formWithSecrets, m_token).json();
    }
    nlohmann::json disconnect(const std::string &id) const
    {
        // disconnect, remove and forgetHostKey all send a POST with an empty body and name the id
        // only in the query.
        return m_api.send("POST", "/api/v1/ssh/disconnect?connectionId=" + urlEncode(id), "", m_token).json();
    }
    nlohmann::json remove(const std::string &id) const
    {
        return m_api.send("POST", "/api/v1/ssh/delete_connection?connectionId=" + urlEncode(id), "", m_token)
            .json();
    }
    nlohmann::json get(const std::string &id) const
    {
        return m_api.get("/api/v1/ssh/get_connection?connectionId=" + urlEncode(id), m_token).json();
    }
    nlohmann::json forgetHostKey(const std::string &id) const
    {
        return m_api.send("POST", "/api/v1/ssh/forget_host_key?connectionId=" + urlEncode(id), "", m_token)
            .json();
    }
    // Returns -1 when the record's data has no status field. The tests read 0 as idle or
    // disconnected, 1 as connected, 2 as connecting and 3 as failed.
    int status(const std::string &id) const { return get(id)["data"].value("status", -1); }
    nlohmann::json list() const { return m_api.get("/api/v1/ssh/connection_list", m_token).json(); }
    // Asks for at most 100 entries, so lastAudit only looks among those.
    nlohmann::json audit() const { return m_api.get("/api/v1/audit_logs/recent?limit=100", m_token).json(); }

    // The newest audit entry of the action for the connection.
    nlohmann::json lastAudit(const std::string &action, const std::string &connectionId = {}) const
    {
        // Takes the first match in the answer's order. An empty connectionId matches an entry of
        // any connection.
        const nlohmann::json entries = audit()["data"];
        for (const nlohmann::json &entry : entries) {
            if (entry["actionType"] == action &&
                (connectionId.empty() || entry["connectionId"] == connectionId))
                return entry;
        }
        // A null result makes a caller's ["result"] yield null. The comparison then fails instead
        // of throwing.
        return nullptr;
    }

private:
    ApiClient m_api;
    std::string m_token;
};

// All tests in this fixture share the static s_sshd and s_server that SshServiceTest provides.
class SshLinkApiTest : public SshServiceTest
{
protected:
    void SetUp() override
    {
        SshServiceTest::SetUp();
        // Stops here if the base SetUp already failed fatally, so the checks below never touch a
        // missing sshd.
        if (HasFatalFailure())
            return;
        // Skips every test in the fixture, the key-only ones too, because some cases need password
        // login.
        if (!s_sshd->passwordLoginAvailable())
            GTEST_SKIP() << "password login needs root to create the test account";
    }

    static Account newAccount()
    {
        // The static counter gives each account a distinct email across all tests on the one
        // shared server. Its value is 1, 2, 3 and so on in creation order.
        static std::atomic<int> counter {0};
        return Account(*s_server, "ssh-user-" + std::to_string(++counter) + "@example.com");
    }
};

TEST_F(SshLinkApiTest, eachKindOfLoginTestsConnectsAndDisconnects)
{
    const Account user = newAccount();
    const passwd *account = getpwnam(s_sshd->username().c_str());
    ASSERT_NE(account, nullptr);
    const struct
    {
        const char *name;
        Login login;
    } cases[] = {
        {"password", Login::Password}, {"ed25519 key", Login::Ed25519Key}, {"RSA PEM key", Login::RsaPemKey}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The marker name comes from the enum value, so it is startup-ran-0, -1 or -2. A file left
        // by one case can therefore never satisfy the check of another.
        const std::string marker = std::string("startup-ran-") + std::to_string(static_cast<int>(c.login));
        const nlohmann::json form =
            merged(formFor(*s_sshd, c.name, c.login), {{"startupCommand", "touch " + marker}});

        // The test request merges the secrets into the full form, startupCommand included. The
        // next check proves that the command was not run.
        EXPECT_EQ(user.test(merged(form, credentialsFor(*s_sshd, c.login)))["code"], "0000");
        // Looks in the home directory of the sshd's login account, which is where touch with a
        // relative name lands.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(account->pw_dir) / marker))
            << "a test runs no startup command";

        const std::string id = user.create(form);
        EXPECT_EQ(user.status(id), 0);
        const nlohmann::json connected = user.connect(id, credentialsFor(*s_sshd, c.login));
        ASSERT_EQ(connected["code"], "0000") << connected;
        EXPECT_EQ(connected["data"]["status"], 1);
        EXPECT_EQ(user.status(id), 1);
        // Relies on the list putting the record created last at its end.
        EXPECT_EQ(user.list()["data"].back()["status"], 1);
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(account->pw_dir) / marker))
            << "the startup command ran on the server";

        EXPECT_EQ(user.disconnect(id)["code"], "0000");
        EXPECT_EQ(user.status(id), 0);
        // These audit lookups name the id, so they find this case's entries and not those of an
        // earlier case.
        EXPECT_EQ(user.lastAudit("CONNECT", id)["result"], "SUCCESS");
        EXPECT_EQ(user.lastAudit("DISCONNECT", id)["result"], "SUCCESS");
    }
    // Test requests have no connection id, so this looks at the newest CONNECTION_TEST of any
    // kind. Here that is the RSA case's.
    EXPECT_EQ(user.lastAudit("CONNECTION_TEST")["result"], "SUCCESS");
}

TEST_F(SshLinkApiTest, failedConnectsSayWhyAndLeaveTheConnectionFailed)
{
    const Account user = newAccount();
    const std::string id = user.create(formFor(*s_sshd, "refused", Login::Ed25519Key));

    // The record says key login, but the body gives a key the sshd does not accept. That makes the
    // connect fail at authentication.
    const nlohmann::json refused = user.connect(id, {{"authType", 2}, {"privateKey", unknownPrivateKey()}});
    EXPECT_EQ(refused["code"], "SSH_AUTH_FAILED") << refused;
    const std::string info = refused["info"];
    // rfind with position 0 checks for a prefix. The port and reason that follow the address are
    // left unchecked.
    EXPECT_EQ(info.rfind("Authentication failed for " + s_sshd->username() + "@127.0.0.1:", 0), 0u) << info;
    const nlohmann::json failed = user.get(id)["data"];
    EXPECT_EQ(failed["status"], 3);
    // The record's lastError must hold the very text the connect answer gave.
    EXPECT_EQ(failed["lastError"], info);
    EXPECT_EQ(user.lastAudit("CONNECT", id)["result"], "FAILED");

    struct Case
    {
        const char *name;
        nlohmann::json form;
        const char *code;
        const char *infoMentions;
    };
    // keyForm carries no private key, so each case's merge adds the only key that the test request
    // sees.
    const nlohmann::json keyForm = formFor(*s_sshd, "key", Login::Ed25519Key);
    const std::vector<Case> cases {
        {"unknown key", merged(keyForm, {{"privateKey", unknownPrivateKey()}}), "SSH_AUTH_FAILED",
         "rejected"},
        {"not a key", merged(keyForm, {{"privateKey", "not a key at all"}}), "SSH_PRIVATE_KEY_INVALID",
         "private key"},
        {"nobody listens", merged(keyForm, {{"port", closedPort()}}), "SSH_HOST_UNREACHABLE", "refused"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // These go through test_connection. They change no stored record and need no id.
        const nlohmann::json answer = user.test(c.form);
        EXPECT_EQ(answer["code"], c.code) << answer;
        EXPECT_NE(answer["info"].get<std::string>().find(c.infoMentions), std::string::npos)
            << answer["info"];
    }
    // The last case run was "nobody listens", so its FAILED entry is the newest CONNECTION_TEST.
    EXPECT_EQ(user.lastAudit("CONNECTION_TEST")["result"], "FAILED");
}

TEST_F(SshLinkApiTest, aJumpHostConnectionTunnelsThroughTheUsersOtherRecord)
{
    const Account user = newAccount();
    const std::string jumpId = user.create(formFor(*s_sshd, "bastion", Login::Ed25519Key));
    // The target logs in with a password, and the jump record with a key. The jump secrets travel
    // under the jump-prefixed names in the same body.
    const nlohmann::json targetForm = merged(formFor(*s_sshd, "inner", Login::Password),
                                             {{"jumpEnabled", true}, {"jumpConnectionId", jumpId}});
    const std::string targetId = user.create(targetForm);
    const nlohmann::json credentials = {{"authType", 1},
                                        {"password", s_sshd->password()},
                                        {"jumpAuthType", 2},
                                        {"jumpPrivateKey", s_sshd->privateKeyText()}};

    EXPECT_EQ(user.test(merged(targetForm, credentials))["code"], "0000");

    // Waits for the sessions of the earlier test request to close. Otherwise the count of 2 below
    // could include them.
    ASSERT_TRUE(eventually([] { return s_sshd->liveSessionCount() == 0; }));
    const nlohmann::json connected = user.connect(targetId, credentials);
    ASSERT_EQ(connected["code"], "0000") << connected;
    EXPECT_EQ(user.status(targetId), 1);
    EXPECT_EQ(user.status(jumpId), 0) << "the jump host record has no link of its own";
    // Two live sessions: the one to the jump host and the one tunnelled through it, both to the
    // same sshd.
    EXPECT_EQ(s_sshd->liveSessionCount(), 2) << "one SSH connection to the jump host, one through it";
    EXPECT_NE(user.lastAudit("CONNECT", targetId)["detail"].get<std::string>().find("through jump host"),
              std::string::npos);

    EXPECT_EQ(user.disconnect(targetId)["code"], "0000");
    // Disconnecting only the target must also bring the jump host's session count down to zero.
    EXPECT_TRUE(eventually([] { return s_sshd->liveSessionCount() == 0; })) << "the jump link closes with it";

    // The target password is still correct. Only the jump key is wrong, so the failure has to be
    // reported as the jump host's.
    const nlohmann::json badJump =
        user.connect(targetId, merged(credentials, {{"jumpPrivateKey", unknownPrivateKey()}}));
    EXPECT_EQ(badJump["code"], "SSH_JUMP_HOST_FAILED") << badJump;
    EXPECT_EQ(badJump["info"].get<std::string>().rfind("Jump host 127.0.0.1:", 0), 0u) << badJump["info"];
    EXPECT_EQ(user.status(targetId), 3);

    // One hop only: a jump host that itself goes through a jump host is refused before any connect.
    const nlohmann::json chained =
        merged(targetForm, {{"connectionName", "deeper"}, {"jumpConnectionId", targetId}});
    const std::string deeperId = user.create(chained);
    EXPECT_EQ(user.connect(deeperId, credentials)["code"], "INVALID_JUMP_HOST");
}

TEST_F(SshLinkApiTest, aDroppedLinkIsSeenAsDisconnectedAndADeletedOneIsClosed)
{
    const Account user = newAccount();
    const std::string id = user.create(formFor(*s_sshd, "dropped", Login::Ed25519Key));
    ASSERT_EQ(user.connect(id, credentialsFor(*s_sshd, Login::Ed25519Key))["code"], "0000");
    ASSERT_EQ(user.status(id), 1);

    // Ends the sessions from the sshd's side without any API call. The server has to notice the
    // loss by itself.
    s_sshd->kickAllSessions();
    EXPECT_TRUE(eventually([&] { return user.status(id) == 0; }));
    const nlohmann::json record = user.get(id)["data"];
    EXPECT_NE(record.value("lastError", "").find("was lost"), std::string::npos) << record;
    // This account owns just this one record, so index 0 is it.
    EXPECT_EQ(user.list()["data"][0]["status"], 0);

    ASSERT_EQ(user.connect(id, credentialsFor(*s_sshd, Login::Ed25519Key))["code"], "0000") << "reconnects";
    EXPECT_EQ(user.status(id), 1);
    // After the reconnect there is exactly one live session, so the drop below can be traced to
    // the delete.
    ASSERT_TRUE(eventually([] { return s_sshd->liveSessionCount() == 1; }));

    ASSERT_EQ(user.remove(id)["code"], "0000");
    EXPECT_TRUE(eventually([] { return s_sshd->liveSessionCount() == 0; })) << "deleting closes the link";
}

TEST_F(SshLinkApiTest, oneUserCannotReachAnothersLink)
{
    const Account alice = newAccount();
    const Account bob = newAccount();
    const std::string aliceId = alice.create(formFor(*s_sshd, "alice's", Login::Ed25519Key));
    ASSERT_EQ(alice.connect(aliceId, credentialsFor(*s_sshd, Login::Ed25519Key))["code"], "0000");

    // Each of bob's calls on alice's id is answered NOT_FOUND, the same as for a missing id.
    EXPECT_EQ(bob.disconnect(aliceId)["code"], "NOT_FOUND");
    EXPECT_EQ(bob.connect(aliceId, credentialsFor(*s_sshd, Login::Ed25519Key))["code"], "NOT_FOUND");
    EXPECT_EQ(bob.get(aliceId)["code"], "NOT_FOUND");
    // Naming another user's record as the jump host is refused as an invalid jump host, even
    // through a test request.
    const nlohmann::json viaAlice = merged(formFor(*s_sshd, "bob via alice", Login::Ed25519Key),
                                           {{"jumpEnabled", true}, {"jumpConnectionId", aliceId}});
    EXPECT_EQ(bob.test(merged(viaAlice, credentialsFor(*s_sshd, Login::Ed25519Key)))["code"],
              "INVALID_JUMP_HOST");

    const std::string bobId = bob.create(formFor(*s_sshd, "bob's", Login::Password));
    ASSERT_EQ(bob.connect(bobId, credentialsFor(*s_sshd, Login::Password))["code"], "0000");
    EXPECT_EQ(bob.disconnect(bobId)["code"], "0000");
    // Checked after bob's own connect and disconnect too, so neither of them touched alice's link.
    EXPECT_EQ(alice.status(aliceId), 1) << "alice's link is untouched by all of bob's calls";
    EXPECT_EQ(alice.disconnect(aliceId)["code"], "0000");
}

TEST_F(SshLinkApiTest, slowConnectsDoNotHoldUpOtherCalls)
{
    // Two users, so that each stays within their share of connects in progress.
    const Account users[] = {newAccount(), newAccount()};
    // users[0] owns ids 0, 2 and 4, so its list below should hold 6 / 2 = 3 records.
    const Account &user = users[0];
    SilentListener silent;
    // More connects at once than the server has HTTP threads; each waits for a banner that never comes.
    constexpr int Stalled = 6;
    std::vector<std::pair<const Account *, std::string>> ids;
    for (int i = 0; i < Stalled; ++i) {
        // Owners alternate by index parity, so each account has 3 stalled connects.
        const Account &owner = users[i % 2];
        ids.emplace_back(&owner,
                         owner.create(merged(formFor(*s_sshd, "mute " + std::to_string(i), Login::Ed25519Key),
                                             {{"port", silent.port()}, {"connectTimeout", 3}})));
    }
    std::vector<std::future<nlohmann::json>> answers;
    for (const auto &[owner, id] : ids) {
        // The structured bindings are copied into init-captures because the lambda runs on its own
        // thread. If an assert below returns early, destroying these async futures still waits for
        // every connect to finish.
        answers.push_back(std::async(std::launch::async, [&, owner = owner, id = id] {
            return owner->connect(id, credentialsFor(*s_sshd, Login::Ed25519Key));
        }));
    }
    // Once all six sockets are accepted, every connect is in progress at the same time. The list
    // and status calls that follow are answered while they stall.
    ASSERT_TRUE(eventually([&] { return silent.acceptedCount() == Stalled; }));

    EXPECT_EQ(user.list()["data"].size(), static_cast<std::size_t>(Stalled / 2));
    // The first record belongs to users[0] and is still waiting for a banner, so its status is 2.
    EXPECT_EQ(user.status(ids.front().second), 2) << "connecting";
    // wait_for with zero time returns timeout only while a connect is unfinished. Every one of
    // them must still be running after the calls above.
    for (auto &answer : answers)
        EXPECT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
            << "still connecting";

    // Each connect ends after its 3 s connectTimeout with SSH_TIMEOUT, and the info text names the
    // 3 s.
    for (auto &answer : answers) {
        const nlohmann::json result = answer.get();
        EXPECT_EQ(result["code"], "SSH_TIMEOUT") << result;
        EXPECT_NE(result["info"].get<std::string>().find("timed out after 3 s"), std::string::npos);
    }
    EXPECT_EQ(user.status(ids.front().second), 3);
}

TEST_F(SshLinkApiTest, noCredentialComesToRestInTheDatabaseOrTheLog)
{
    const Account user = newAccount();
    const std::string wrongPassword = "n0t-the-Pa55word-" + s_sshd->password().substr(0, 6);
    const std::string importPassword = "imported-Pa55word-41c9e";

    // An import passes credentials with create; a connect, a test and a failed connect pass them too.
    const std::string imported =
        user.create(merged(formFor(*s_sshd, "imported", Login::Password),
                           {{"password", importPassword}, {"privateKey", s_sshd->rsaPrivateKeyText()}}));
    ASSERT_EQ(user.connect(imported, credentialsFor(*s_sshd, Login::Password))["code"], "0000");
    const std::string keyed = user.create(formFor(*s_sshd, "keyed", Login::Ed25519Key));
    ASSERT_EQ(user.connect(keyed, credentialsFor(*s_sshd, Login::Ed25519Key))["code"], "0000");
    ASSERT_EQ(user.test(merged(formFor(*s_sshd, "rsa", Login::RsaPemKey),
                               credentialsFor(*s_sshd, Login::RsaPemKey)))["code"],
              "0000");
    // A password login against the key record, with a password the sshd rejects. This is the
    // failure path that carries a credential.
    const nlohmann::json refused = user.connect(keyed, {{"authType", 1}, {"password", wrongPassword}});
    ASSERT_EQ(refused["code"], "SSH_AUTH_FAILED") << refused;
    EXPECT_NE(refused["info"].get<std::string>().find("the password was rejected"), std::string::npos);
    // The answers are not checked. The secret scan below does not depend on the links being
    // closed.
    user.disconnect(imported);
    user.disconnect(keyed);

    // A line from the middle of each key: present in any copy of it, whatever the line ends.
    const auto keyLine = [](const std::string &key) {
        std::istringstream lines(key);
        std::string line;
        std::getline(lines, line);
        std::getline(lines, line);
        return line;
    };
    const std::vector<std::pair<std::string, std::string>> secrets {
        {"sshd password", s_sshd->password()},
        {"wrong password", wrongPassword},
        {"imported password", importPassword},
        {"ed25519 key", keyLine(s_sshd->privateKeyText())},
        {"RSA key", keyLine(s_sshd->rsaPrivateKeyText())},
    };
    // Besides the log and the two answers, every regular file under the data dir is scanned, keyed
    // by its file name.
    std::vector<std::pair<std::string, std::string>> places {{"server log", s_server->log()},
                                                             {"failed connect's answer", refused.dump()},
                                                             {"record", user.get(keyed).dump()}};
    for (const auto &entry : std::filesystem::recursive_directory_iterator(s_server->dataDir())) {
        if (entry.is_regular_file())
            places.emplace_back(entry.path().filename().string(), readAll(entry.path()));
    }
    // Makes sure the database file or its WAL was among the scanned files, so an empty data dir
    // cannot pass the scan by default.
    ASSERT_TRUE(std::any_of(places.begin(), places.end(), [](const auto &place) {
        return place.first == "brivane.db-wal" || place.first == "brivane.db";
    }));
    for (const auto &[what, secret] : secrets) {
        // At 16 bytes or more, a hit in the scanned bytes is a stored secret and not a chance
        // match.
        ASSERT_GE(secret.size(), 16u) << what;
        for (const auto &[place, bytes] : places)
            EXPECT_EQ(bytes.find(secret), std::string::npos) << what << " found in " << place;
    }
}

TEST_F(SshLinkApiTest, aPassphraseProtectedKeyLogsInWithItsPassphraseOnly)
{
    const Account user = newAccount();
    // The pid makes both phrases unique to this run. A leftover from another process can then
    // never match.
    const std::string passphrase = "key-Pa55phrase-" + std::to_string(getpid()) + "-q7";
    const std::string wrongPassphrase = "not-the-Pa55phrase-" + std::to_string(getpid());
    const std::string key = s_sshd->addProtectedKey(passphrase);
    ASSERT_FALSE(key.empty());
    const nlohmann::json form = formFor(*s_sshd, "protected key", Login::Ed25519Key);
    const std::string id = user.create(form);
    const nlohmann::json withKey = {{"authType", 2}, {"privateKey", key}};

    const struct
    {
        const char *name;
        nlohmann::json credentials;
        const char *says;
    } refusals[] = {
        {"no passphrase", withKey, "protected by a passphrase and none was given"},
        {"empty passphrase", merged(withKey, {{"passphrase", ""}}),
         "protected by a passphrase and none was given"},
        {"wrong passphrase", merged(withKey, {{"passphrase", wrongPassphrase}}),
         "the passphrase of the private key is wrong"},
    };
    for (const auto &c : refusals) {
        SCOPED_TRACE(c.name);
        // A braced list evaluates its elements left to right, so the connect always runs before
        // the test request.
        for (const nlohmann::json &answer :
             {user.connect(id, c.credentials), user.test(merged(form, c.credentials))}) {
            EXPECT_EQ(answer["code"], "SSH_AUTH_FAILED") << answer;
            EXPECT_NE(answer["info"].get<std::string>().find(c.says), std::string::npos) << answer;
        }
        // Only the connect changes the record, and each failed connect leaves status 3.
        EXPECT_EQ(user.status(id), 3);
    }

    const nlohmann::json right = merged(withKey, {{"passphrase", passphrase}});
    EXPECT_EQ(user.test(merged(form, right))["code"], "0000");
    const nlohmann::json connected = user.connect(id, right);
    ASSERT_EQ(connected["code"], "0000") << connected;
    EXPECT_EQ(user.status(id), 1);
    EXPECT_EQ(user.disconnect(id)["code"], "0000");
    const nlohmann::json plainKey = credentialsFor(*s_sshd, Login::Ed25519Key);
    // Sends the plain key, which has no passphrase, together with a passphrase. The connect must
    // still succeed.
    EXPECT_EQ(user.connect(id, merged(plainKey, {{"passphrase", passphrase}}))["code"], "0000")
        << "a key without a passphrase ignores one sent with it";
    EXPECT_EQ(user.disconnect(id)["code"], "0000");

    // The jump host's key opens with jumpPassphrase.
    const std::string jumpId = user.create(formFor(*s_sshd, "protected bastion", Login::Ed25519Key));
    const std::string innerId = user.create(merged(formFor(*s_sshd, "behind it", Login::Ed25519Key),
                                                   {{"jumpEnabled", true}, {"jumpConnectionId", jumpId}}));
    // The inner login uses the plain key. Only the jump login uses the protected one, so only
    // jumpPassphrase decides the outcome.
    const nlohmann::json throughJump = merged(plainKey, {{"jumpAuthType", 2}, {"jumpPrivateKey", key}});
    const nlohmann::json wrongJump =
        user.connect(innerId, merged(throughJump, {{"jumpPassphrase", wrongPassphrase}}));
    EXPECT_EQ(wrongJump["code"], "SSH_JUMP_HOST_FAILED") << wrongJump;
    EXPECT_NE(wrongJump["info"].get<std::string>().find("the passphrase of the private key is wrong"),
              std::string::npos)
        << wrongJump;
    const nlohmann::json jumped =
        user.connect(innerId, merged(throughJump, {{"jumpPassphrase", passphrase}}));
    ASSERT_EQ(jumped["code"], "0000") << jumped;
    EXPECT_EQ(user.disconnect(innerId)["code"], "0000");

    // This time the audit entries are scanned too, because the passphrases passed through connects
    // that were audited.
    std::vector<std::pair<std::string, std::string>> places {{"server log", s_server->log()},
                                                             {"audit log", user.audit().dump()}};
    for (const auto &entry : std::filesystem::recursive_directory_iterator(s_server->dataDir())) {
        if (entry.is_regular_file())
            places.emplace_back(entry.path().filename().string(), readAll(entry.path()));
    }
    // Both the right passphrase and the wrong one must be absent from everything scanned.
    for (const std::string &secret : {passphrase, wrongPassphrase}) {
        for (const auto &[place, bytes] : places)
            EXPECT_EQ(bytes.find(secret), std::string::npos) << "a passphrase found in " << place;
    }
}

TEST(SshHostKeyApiTest, aChangedHostKeyIsRefusedUnderStrictCheckingEvenAfterARestart)
{
    // Runs its own sshd and server, outside the fixture, so that the host key can be regenerated
    // and the server restarted.
    TestSshd sshd;
    ASSERT_TRUE(sshd.running()) << sshd.error();
    const nlohmann::json credentials = credentialsFor(sshd, Login::Ed25519Key);
    const nlohmann::json form = formFor(sshd, "strict", Login::Ed25519Key); // strict by default
    const std::string originalKey = sshd.hostKeyFingerprint();
    const auto hostKey = [](const std::string &fingerprint, const char *event) {
        return nlohmann::json {{"fingerprint", fingerprint}, {"event", event}};
    };
    // The data dir outlives the first server, so the second one starts on the same database.
    TempDir data;
    auto server = ServerProcess::start({}, data.path());
    ASSERT_NE(server, nullptr);
    std::string id;
    {
        const Account user(*server, "keys@example.com");
        id = user.create(form);
        EXPECT_FALSE(user.get(id)["data"].contains("hostKeyFingerprint")) << "nothing pinned yet";
        const nlohmann::json first = user.connect(id, credentials);
        ASSERT_EQ(first["code"], "0000") << "a new host is trusted on first use";
        EXPECT_EQ(first["data"]["hostKey"], hostKey(originalKey, "TRUSTED_NEW"));
        EXPECT_EQ(user.disconnect(id)["code"], "0000");
        const nlohmann::json second = user.connect(id, credentials);
        EXPECT_EQ(second["data"]["hostKey"], hostKey(originalKey, "MATCHED")) << second;
        EXPECT_EQ(user.test(merged(form, credentials))["data"]["hostKey"], hostKey(originalKey, "MATCHED"));
        EXPECT_EQ(user.disconnect(id)["code"], "0000");
    }
    // The exit code 0 is checked before the host key changes, so the restart reads a cleanly
    // closed database.
    ASSERT_EQ(server->stop(), 0);
    ASSERT_TRUE(sshd.regenerateHostKey());
    const std::string newKey = sshd.hostKeyFingerprint();
    server = ServerProcess::start({}, data.path());
    ASSERT_NE(server, nullptr);
    // The user was stored by the first server, so it only logs in again.
    const Account user(*server, "keys@example.com", Account::Exists::Yes);
    // The pin made by the first connect before the restart is still in the record and in the list.
    EXPECT_EQ(user.get(id)["data"]["hostKeyFingerprint"], originalKey);
    EXPECT_EQ(user.list()["data"][0]["hostKeyFingerprint"], originalKey);

    const nlohmann::json refused = user.connect(id, credentials);
    EXPECT_EQ(refused["code"], "SSH_HOST_KEY_CHANGED") << refused;
    EXPECT_NE(refused["info"].get<std::string>().find("has changed"), std::string::npos) << refused["info"];
    EXPECT_EQ(refused["data"]["hostKey"], hostKey(newKey, "CHANGED"));
    EXPECT_EQ(user.status(id), 3);
    // A strict refusal of a changed key is audited as BLOCKED, not as FAILED.
    EXPECT_EQ(user.lastAudit("CONNECT", id)["result"], "BLOCKED");
    const nlohmann::json testRefused = user.test(merged(form, credentials));
    EXPECT_EQ(testRefused["code"], "SSH_HOST_KEY_CHANGED");
    EXPECT_EQ(testRefused["data"]["hostKey"], hostKey(newKey, "CHANGED"));

    // A second user on the same sshd address has no pin. The new key is trusted for that user
    // alone.
    const Account other(*server, "other-keys@example.com");
    const std::string othersId = other.create(form);
    const nlohmann::json othersFirst = other.connect(othersId, credentials);
    EXPECT_EQ(othersFirst["code"], "0000") << "each user trusts keys on their own";
    EXPECT_EQ(othersFirst["data"]["hostKey"], hostKey(newKey, "TRUSTED_NEW"));

    const auto setStrict = [&](bool strict) {
        // Sends the full form with the id and the flag. The update endpoint is given every field
        // and not only the flag.
        return user.update(merged(form, {{"connectionId", id}, {"strictHostKeyCheck", strict}}))["code"];
    };
    ASSERT_EQ(setStrict(false), "0000");
    const nlohmann::json lenient = user.connect(id, credentials);
    ASSERT_EQ(lenient["code"], "0000") << "not strict: a changed key is accepted for this connect";
    EXPECT_EQ(lenient["data"]["hostKey"], hostKey(newKey, "CHANGED"));
    // The accepted key's fingerprint has to appear in the audit detail, because the record still
    // pins the original one.
    EXPECT_NE(user.lastAudit("CONNECT", id)["detail"].get<std::string>().find(newKey), std::string::npos)
        << "the audit log tells which key was accepted";
    EXPECT_EQ(user.get(id)["data"]["hostKeyFingerprint"], originalKey) << "and the pinned key stays";
    EXPECT_EQ(user.disconnect(id)["code"], "0000");
    ASSERT_EQ(setStrict(true), "0000");
    EXPECT_EQ(user.connect(id, credentials)["code"], "SSH_HOST_KEY_CHANGED")
        << "the lenient connect did not make the changed key the trusted one";
}

TEST(SshHostKeyApiTest, forgettingTheTrustedKeyLetsTheNextStrictConnectTrustTheNewOne)
{
    TestSshd sshd;
    ASSERT_TRUE(sshd.running()) << sshd.error();
    auto server = ServerProcess::start();
    ASSERT_NE(server, nullptr);
    const nlohmann::json credentials = credentialsFor(sshd, Login::Ed25519Key);
    const nlohmann::json form = formFor(sshd, "strict", Login::Ed25519Key); // strict by default
    const Account user(*server, "forget-keys@example.com");
    const std::string id = user.create(form);
    // A second record with the same host and port. It shares the pin with id because the pin
    // belongs to the address.
    const std::string sibling = user.create(merged(form, {{"connectionName", "same address"}}));

    const std::string originalKey = sshd.hostKeyFingerprint();
    const nlohmann::json first = user.connect(id, credentials);
    ASSERT_EQ(first["code"], "0000") << first;
    EXPECT_EQ(first["data"]["hostKey"]["event"], "TRUSTED_NEW");
    EXPECT_EQ(user.disconnect(id)["code"], "0000");
    ASSERT_TRUE(sshd.regenerateHostKey());
    const std::string newKey = sshd.hostKeyFingerprint();
    const nlohmann::json refused = user.connect(id, credentials);
    ASSERT_EQ(refused["code"], "SSH_HOST_KEY_CHANGED") << refused;
    EXPECT_EQ(refused["data"]["hostKey"]["event"], "CHANGED");

    // Another user's forget on the id is answered as for an id that does not exist, and changes nothing.
    const Account other(*server, "other-forget-keys@example.com");
    const nlohmann::json notTheirs = other.forgetHostKey(id);
    EXPECT_EQ(notTheirs["code"], "NOT_FOUND") << notTheirs;
    // Answering for another user's id exactly as for a missing id tells that user nothing about
    // whether the id exists.
    EXPECT_EQ(notTheirs, other.forgetHostKey("no-such-connection"));
    EXPECT_EQ(user.get(id)["data"]["hostKeyFingerprint"], originalKey);

    const nlohmann::json address = {{"host", "127.0.0.1"}, {"port", sshd.port()}};
    const nlohmann::json forgotten = user.forgetHostKey(id);
    ASSERT_EQ(forgotten["code"], "0000") << forgotten;
    EXPECT_EQ(forgotten["data"], merged(address, {{"forgotten", true}}));
    // Forgetting through id also clears sibling, because both records point at the same address.
    for (const std::string &record : {id, sibling})
        EXPECT_FALSE(user.get(record)["data"].contains("hostKeyFingerprint")) << "the pin is the address's";
    for (const nlohmann::json &record : user.list()["data"])
        EXPECT_FALSE(record.contains("hostKeyFingerprint")) << record;
    const nlohmann::json audited = user.lastAudit("HOST_KEY_FORGET", id);
    EXPECT_EQ(audited["result"], "SUCCESS");
    EXPECT_NE(audited["detail"].get<std::string>().find("127.0.0.1:" + std::to_string(sshd.port())),
              std::string::npos)
        << audited;
    // A second forget succeeds but reports forgotten false. This happens even when it goes through
    // the other record.
    EXPECT_EQ(user.forgetHostKey(sibling)["data"], merged(address, {{"forgotten", false}}))
        << "nothing left to forget, through either record";

    // With no pin left, the strict connect trusts the new key as a first use. It pins the key for
    // sibling too.
    const nlohmann::json again = user.connect(id, credentials);
    ASSERT_EQ(again["code"], "0000") << again;
    EXPECT_EQ(again["data"]["hostKey"], (nlohmann::json {{"fingerprint", newKey}, {"event", "TRUSTED_NEW"}}));
    EXPECT_EQ(user.get(sibling)["data"]["hostKeyFingerprint"], newKey);
}

// sshd lets an account with an empty password in through the "none" method when empty passwords are
// permitted: whoever answers there is not a server to send commands to.
TEST(SshNoneAuthenticationApiTest, aServerThatLetsTheUserInWithoutAuthenticationIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "emptying the test account's password needs root";
    // Allows empty passwords in the sshd's config. Together with passwd -d below, this opens the
    // account without any credential.
    TestSshd sshd(TestSshd::Options {"PermitEmptyPasswords yes\n"});
    ASSERT_TRUE(sshd.running()) << sshd.error();
    // passwd -d deletes the account's password, which needs root. The geteuid check above skips
    // the test otherwise.
    ASSERT_EQ(brivane::test::runProgram({"/usr/bin/passwd", "-d", sshd.username()}), 0);
    auto server = ServerProcess::start();
    ASSERT_NE(server, nullptr);
    const Account user(*server, "none-auth@example.com");
    const nlohmann::json form = formFor(sshd, "open door", Login::Password);
    const std::string id = user.create(form);

    // Both a connect with an empty password and a test request with an arbitrary one must be
    // refused the same way.
    for (const nlohmann::json &answer : {user.connect(id, {{"authType", 1}, {"password", ""}}),
                                         user.test(merged(form, {{"authType", 1}, {"password", "any"}}))}) {
        EXPECT_EQ(answer["code"], "SSH_AUTH_FAILED") << answer;
        EXPECT_NE(answer["info"].get<std::string>().find("without any authentication"), std::string::npos)
            << answer;
    }
    EXPECT_NE(user.status(id), 1);
    // The sshd log shows that it did accept the none method. So the refusal was the server's own
    // decision and did not come from the sshd.
    EXPECT_NE(sshd.logText().find("Accepted none"), std::string::npos)
        << "the sshd did let the user in without a credential:\n"
        << sshd.logText();
}

} // namespace
