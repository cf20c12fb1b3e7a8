// One user cannot starve the others: saved connections, live links, connects in progress, terminal
// sessions, terminal commands and file transfers stop at the user's limit with an answer that names it,
// while another user carries on; short file operations beyond the user's share wait instead. The server
// runs with small limits given on its command line, against a real sshd.
#include "SshTestSupport.h"
#include "support/ServerProcess.h"
#include "support/ServiceClients.h"
#include "support/SshServiceTest.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <vector>

using namespace brivane::server::testing;
using brivane::server::ssh::testing::eventually;
using brivane::server::ssh::testing::SilentListener;
using brivane::test::TestSshd;

namespace {

namespace fs = std::filesystem;

// Each limit is 1 to 3, so a few requests reach it. Tests make fresh users so counts do not carry
// over between tests that share the server.
const std::vector<std::string> SmallLimits {"--max-saved-connections", "3", "--max-live-links", "2",
                                            "--max-connect-attempts",  "1", "--max-terminals",  "1",
                                            "--max-terminal-commands", "1", "--max-transfers",  "1",
                                            "--max-file-operations",   "1"};

// The same boundary appears in the Content-Type header and in every multipart body.
const std::string Boundary = "----brivaneLimitsBoundary";

// A user of the server with the calls the tests make.
class User
{
public:
    // Each User registers a new account in the server's data directory and logs in. Failures are
    // recorded with EXPECT, but construction goes on with whatever token came back.
    User(const ServerProcess &server, const TestSshd &sshd) : m_port(server.apiPort()), m_sshd(sshd)
    {
        // A static atomic keeps the emails distinct for the whole run, including users made from
        // several threads.
        static std::atomic<int> counter {0};
        const std::string email = "limits-" + std::to_string(++counter) + "@example.com";
        EXPECT_EQ(addUser(server.dataDir(), email, "pass-word-1").exitCode, 0);
        m_token = api().login(email, "pass-word-1");
        EXPECT_FALSE(m_token.empty());
    }

    const std::string &token() const { return m_token; }

    // Port 0 means the test sshd. Another port, such as a SilentListener's, makes the connect
    // stall. connectTimeout 3 bounds how long a stalled connect holds the user's share.
    nlohmann::json create(std::uint16_t port = 0) const
    {
        return api()
            .post("/api/v1/ssh/create_connection",
                  {{"connectionName", "limited"},
                   {"host", "127.0.0.1"},
                   {"port", port ? port : m_sshd.port()},
                   {"username", m_sshd.username()},
                   {"authType", 2},
                   {"connectTimeout", 3},
                   {"keepaliveInterval", 0}},
                  m_token)
            .json();
    }
    std::string createId(std::uint16_t port = 0) const
    {
        const nlohmann::json created = create(port);
        EXPECT_EQ(created["code"], "0000") << created;
        return created["data"].value("connectionId", "");
    }
    nlohmann::json connect(const std::string &id) const
    {
        return api()
            .post("/api/v1/ssh/connect?connectionId=" + urlEncode(id),
                  {{"authType", 2}, {"privateKey", m_sshd.privateKeyText()}}, m_token)
            .json();
    }
    // A null body sends the POST with an empty body instead of the JSON text "null".
    nlohmann::json post(const std::string &target, const nlohmann::json &body = nullptr) const
    {
        if (body.is_null())
            return api().send("POST", target, "", m_token).json();
        return api().post(target, body, m_token).json();
    }
    nlohmann::json get(const std::string &target) const
    {
        return api().send("GET", target, "", m_token).json();
    }
    // Builds the raw call so a multipart body can be sent. Content-Type is added only for a
    // non-empty body, so GET and create-directory go without it.
    HttpReply file(const std::string &method, const std::string &operation, const std::string &id,
                   const std::string &path, const std::string &body = {}) const
    {
        HttpCall call;
        call.method = method;
        call.target =
            "/api/v1/ssh/file/" + operation + "?connectionId=" + urlEncode(id) + "&path=" + urlEncode(path);
        call.body = body;
        call.headers.emplace_back("Authorization", "Bearer " + m_token);
        if (!body.empty())
            call.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + Boundary);
        return httpCall(m_port, call);
    }

private:
    // A new client per call, holding only the port.
    ApiClient api() const { return ApiClient(m_port); }

    std::uint16_t m_port;
    // Held by reference, so the TestSshd must outlive the User.
    const TestSshd &m_sshd;
    std::string m_token;
};

void expectLimit(const nlohmann::json &answer, const std::string &text)
{
    EXPECT_EQ(answer["code"], "LIMIT_EXCEEDED") << answer;
    // rfind(text, 0) == 0 is a prefix test: info must start with text and may continue after it.
    EXPECT_EQ(answer["info"].get<std::string>().rfind(text, 0), 0u) << answer["info"];
}

class UserLimitsApiTest : public SshServiceTest
{
protected:
    // One server with SmallLimits serves the whole suite, which is why each test makes its own
    // users.
    static void SetUpTestSuite() { startSuite(SmallLimits); }

    static User newUser() { return User(*s_server, *s_sshd); }
};

TEST_F(UserLimitsApiTest, SavedConnectionsStopAtTheLimit)
{
    const User user = newUser();
    std::vector<std::string> ids;
    // Three saves fill the limit of 3, so the fourth is refused.
    for (int i = 0; i < 3; ++i)
        ids.push_back(user.createId());
    expectLimit(user.create(), "Too many saved connections for this account (limit 3)");
    EXPECT_EQ(newUser().create()["code"], "0000") << "another user is not held back";

    // Deleting a saved connection frees a slot for the next create.
    ASSERT_EQ(user.post("/api/v1/ssh/delete_connection?connectionId=" + urlEncode(ids[0]))["code"], "0000");
    EXPECT_EQ(user.create()["code"], "0000");
}

TEST_F(UserLimitsApiTest, LiveLinksStopAtTheLimitUntilOneIsDisconnected)
{
    const User user = newUser();
    const std::string first = user.createId(), second = user.createId(), third = user.createId();
    ASSERT_EQ(user.connect(first)["code"], "0000");
    ASSERT_EQ(user.connect(second)["code"], "0000");

    expectLimit(user.connect(third), "Too many live SSH connections for this account (limit 2)");
    // Connecting an already live connection succeeds even at the limit, so links are counted per
    // connection, not per call.
    EXPECT_EQ(user.connect(second)["code"], "0000") << "connecting a live connection again adds no link";
    const User other = newUser();
    EXPECT_EQ(other.connect(other.createId())["code"], "0000");

    // Disconnecting frees a link, and the third connection that was refused now connects.
    ASSERT_EQ(user.post("/api/v1/ssh/disconnect?connectionId=" + urlEncode(first))["code"], "0000");
    EXPECT_EQ(user.connect(third)["code"], "0000");
}

TEST_F(UserLimitsApiTest, ConnectsBeyondTheUsersShareAreRefusedWhileOthersConnect)
{
    const User user = newUser();
    SilentListener silent;
    // The listener accepts TCP but never speaks SSH, so this connect hangs until the 3 second
    // connect timeout and ends as SSH_TIMEOUT.
    const std::string stalled = user.createId(silent.port());
    const std::string reachable = user.createId();
    auto waiting = std::async(std::launch::async, [&] { return user.connect(stalled); });
    // Waiting for the accept makes sure the stalled attempt is really in progress before the next
    // one is tried.
    ASSERT_TRUE(eventually([&] { return silent.acceptedCount() == 1; }));

    expectLimit(user.connect(reachable),
                "Too many SSH connection attempts at once for this account (limit 1)");
    const User other = newUser();
    EXPECT_EQ(other.connect(other.createId())["code"], "0000");

    // get() blocks until the stalled connect times out, and that frees the attempt share.
    EXPECT_EQ(waiting.get()["code"], "SSH_TIMEOUT");
    EXPECT_EQ(user.connect(reachable)["code"], "0000") << "the share is free again";
}

TEST_F(UserLimitsApiTest, MonitorSnapshotsWaitBehindTheUsersOwnConnects)
{
    const User user = newUser();
    const std::string reachable = user.createId();
    ASSERT_EQ(user.connect(reachable)["code"], "0000");
    SilentListener silent;
    const std::string stalled = user.createId(silent.port());
    auto connecting = std::async(std::launch::async, [&] { return user.connect(stalled); });
    ASSERT_TRUE(eventually([&] { return silent.acceptedCount() == 1; }));

    // Runs on its own thread because the snapshot is expected to block, not to be refused.
    auto snapshot = std::async(std::launch::async, [&] {
        return user.get("/api/v1/ssh/monitor/snapshot?connectionId=" + urlEncode(reachable));
    });
    // 800 ms is well under the 3 second connect timeout, so a timeout here shows the snapshot was
    // waiting and had not failed.
    EXPECT_EQ(snapshot.wait_for(std::chrono::milliseconds(800)), std::future_status::timeout)
        << "the user's share is taken by the stalled connect";
    const User other = newUser();
    EXPECT_EQ(other.connect(other.createId())["code"], "0000") << "another user is not held back";

    EXPECT_EQ(connecting.get()["code"], "SSH_TIMEOUT");
    EXPECT_EQ(snapshot.get()["code"], "0000") << "the snapshot ran once the share was free";
}

TEST_F(UserLimitsApiTest, TerminalSessionsAndCommandsStopAtTheLimit)
{
    const User user = newUser();
    const std::string id = user.createId();
    ASSERT_EQ(user.connect(id)["code"], "0000");
    const nlohmann::json opened = user.post("/api/v1/ssh/terminal/open", {{"connectionId", id}});
    ASSERT_EQ(opened["code"], "0000") << opened;
    const std::string sessionId = opened["data"]["sessionId"];

    expectLimit(user.post("/api/v1/ssh/terminal/open", {{"connectionId", id}}),
                "Too many open terminal sessions for this account (limit 1)");

    // The marker file's name carries the process id. The remote command creates it, so the test
    // relies on the sshd sharing this machine's file system.
    const fs::path started =
        fs::temp_directory_path() / ("brivane-limits-exec-" + std::to_string(::getpid()));
    auto slow = std::async(std::launch::async, [&] {
        return user.post("/api/v1/ssh/terminal/exec",
                         {{"sessionId", sessionId}, {"command", "touch " + started.string() + "; sleep 2"}});
    });
    // The second exec is tried only once the slow command has really started. On failure the slow
    // call's reply is printed.
    ASSERT_TRUE(eventually([&] { return fs::exists(started); })) << slow.get();
    expectLimit(user.post("/api/v1/ssh/terminal/exec", {{"sessionId", sessionId}, {"command", "true"}}),
                "Too many terminal commands at once for this account (limit 1)");

    const User other = newUser();
    const std::string othersId = other.createId();
    ASSERT_EQ(other.connect(othersId)["code"], "0000");
    const nlohmann::json othersOpen = other.post("/api/v1/ssh/terminal/open", {{"connectionId", othersId}});
    ASSERT_EQ(othersOpen["code"], "0000") << othersOpen;
    const nlohmann::json othersExec =
        other.post("/api/v1/ssh/terminal/exec",
                   {{"sessionId", othersOpen["data"]["sessionId"]}, {"command", "echo mine"}});
    EXPECT_EQ(othersExec["code"], "0000") << othersExec;

    // The slow command (sleep 2) still finishes normally after the refusal.
    EXPECT_EQ(slow.get()["code"], "0000");
    fs::remove(started);
}

TEST_F(UserLimitsApiTest, TransfersStopAtTheLimitAndShortFileOperationsWaitTheirTurn)
{
    const User user = newUser();
    const std::string id = user.createId();
    ASSERT_EQ(user.connect(id)["code"], "0000");
    // The work directory is opened to everyone so the account the sshd logs in as can create
    // entries in it.
    const fs::path work = fs::temp_directory_path() / ("brivane-limits-" + std::to_string(::getpid()));
    fs::create_directories(work);
    fs::permissions(work, fs::perms::all);
    std::ofstream(work / "small.txt") << "small";

    // A folder upload asks for every folder at once: beyond the user's share they wait, none is refused.
    std::vector<std::future<HttpReply>> made;
    // Twelve parallel creates, far beyond the file-operation limit of 1. All must succeed, because
    // the extra ones wait.
    for (int i = 0; i < 12; ++i) {
        // i is captured by value because the loop variable changes. The references stay valid
        // because every future is read below.
        made.push_back(std::async(std::launch::async, [&, i] {
            return user.file("POST", "create-directory", id, (work / ("d" + std::to_string(i))).string());
        }));
    }
    for (auto &answer : made)
        EXPECT_EQ(answer.get().json()["code"], "0000");

    // An upload whose body stops coming holds the user's only transfer.
    RawConnection held(s_server->apiPort());
    const std::string target = "/api/v1/ssh/file/upload?connectionId=" + urlEncode(id) +
        "&path=" + urlEncode((work / "held.bin").string());
    // Content-Length promises 2,000,000 bytes, but only the headers and 300,000 bytes of the part
    // are sent. The server keeps waiting for the rest, so the transfer stays open while `held`
    // lives.
    ASSERT_TRUE(held.send("POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                          std::to_string(s_server->apiPort()) + "\r\nAuthorization: Bearer " + user.token() +
                          "\r\nContent-Type: multipart/form-data; boundary=" + Boundary +
                          "\r\nContent-Length: 2000000\r\n\r\n--" + Boundary +
                          "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"held.bin\"\r\n\r\n" +
                          std::string(300000, 'x')));
    // The upload writes into a staging file next to its target until the file is complete.
    ASSERT_TRUE(eventually([&] {
        // A staging file whose name starts with ".held.bin" shows the server has started writing,
        // so the transfer is being counted.
        for (const auto &entry : fs::directory_iterator(work)) {
            if (entry.path().filename().string().rfind(".held.bin", 0) == 0)
                return true;
        }
        return false;
    }));
    const std::string small = (work / "small.txt").string();
    const HttpReply download = user.file("GET", "download", id, small);
    // Refused transfers are answered with HTTP 429 and a LIMIT_EXCEEDED body.
    EXPECT_EQ(download.status, 429);
    expectLimit(download.json(), "Too many file transfers at once for this account (limit 1)");
    // A minimal complete multipart body with one "file" part holding "x". Even a complete upload
    // is refused while the share is held.
    const std::string multipart = "--" + Boundary +
        "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"x\"\r\n\r\nx\r\n--" + Boundary +
        "--\r\n";
    expectLimit(user.file("POST", "upload", id, (work / "x").string(), multipart).json(),
                "Too many file transfers at once for this account (limit 1)");

    const User other = newUser();
    const std::string othersId = other.createId();
    ASSERT_EQ(other.connect(othersId)["code"], "0000");
    // Another user downloads the same file and gets its content, so the held upload limits only
    // its own user.
    const HttpReply othersDownload = other.file("GET", "download", othersId, small);
    EXPECT_EQ(othersDownload.status, 200);
    EXPECT_EQ(othersDownload.body, "small");

    // The error_code overload of remove_all does not throw, and any cleanup failure is ignored.
    std::error_code ignored;
    fs::remove_all(work, ignored);
}

} // namespace
