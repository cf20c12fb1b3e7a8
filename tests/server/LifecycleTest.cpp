// The program as an operator meets it: the command line, `user add`, start, stop and restart.
#include "support/ServerProcess.h"
#include "support/ServiceClients.h"

#include <gtest/gtest.h>

#include <thread>

using namespace brivane::server::testing;

namespace {

TEST(LifecycleTest, userAddReadsThePasswordFromStandardInput)
{
    TempDir data;
    const CommandResult created =
        runServerCommand({"--data-dir", data.path().string(), "user", "add", "--email", "Ops@Example.com",
                          "--display-name", "Ops Team"},
                         "s3cret password\r\n");
    ASSERT_EQ(created.exitCode, 0) << created.err;
    EXPECT_NE(created.out.find("ops@example.com"), std::string::npos);

    // Per the cases below, exit code 1 marks a refused value and 2 a command-line usage error.
    // message is a fragment expected somewhere in standard error.
    struct Case
    {
        const char *name;
        std::vector<std::string> arguments;
        std::string input;
        int exitCode;
        const char *message;
    };
    const std::string dir = data.path().string();
    // All cases share the data directory created above. "same e-mail again" therefore meets the
    // stored account, and "short" has five characters against a minimum of eight.
    for (const Case &c : std::vector<Case> {
             {"same e-mail again",
              {"--data-dir", dir, "user", "add", "--email", "ops@example.com"},
              "another-one\n",
              1,
              "already exists"},
             {"short password",
              {"--data-dir", dir, "user", "add", "--email", "b@example.com"},
              "short\n",
              1,
              "at least 8"},
             {"no password",
              {"--data-dir", dir, "user", "add", "--email", "c@example.com"},
              "",
              1,
              "no password"},
             {"bad e-mail",
              {"--data-dir", dir, "user", "add", "--email", "not-an-email"},
              "long-enough\n",
              1,
              "valid e-mail"},
             {"no e-mail", {"--data-dir", dir, "user", "add"}, "long-enough\n", 2, "needs --email"},
             {"unknown option", {"--data-dir", dir, "--colour"}, "", 2, "unknown option"},
             {"bad address", {"--data-dir", dir, "--listen", "8091"}, "", 2, "HOST:PORT"},
         }) {
        SCOPED_TRACE(c.name);
        const CommandResult result = runServerCommand(c.arguments, c.input);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }

    // Starts on the data directory the commands above wrote to. A login code of "0000" means
    // success.
    auto server = ServerProcess::start({}, data.path());
    ASSERT_NE(server, nullptr);
    const nlohmann::json reply =
        ApiClient(server->apiPort())
            .post("/api/v1/auth/login", {{"email", "ops@example.com"}, {"password", "s3cret password"}})
            .json();
    // The login sends the password without "\r\n". Success shows both CR and LF were stripped at
    // creation.
    ASSERT_EQ(reply["code"], "0000") << "the line ending is not part of the password";
    EXPECT_EQ(reply["data"]["user"]["displayName"], "Ops Team");
}

TEST(LifecycleTest, helpListsTheOptions)
{
    // Help goes to standard output and exits 0.
    const CommandResult help = runServerCommand({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char *option :
         {"--data-dir", "--listen", "--web-listen", "--public-url", "--web-url", "user add"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

// The inner scope destroys the first ServerProcess before the second start, so both never run on
// one data directory at once.
TEST(LifecycleTest, stopsCleanlyOnSigtermAndKeepsEverythingForTheNextStart)
{
    TempDir data;
    ASSERT_EQ(addUser(data.path(), "keep@example.com", "pass-word-1").exitCode, 0);
    std::string token;
    {
        auto server = ServerProcess::start({"--public-url", "https://brivane.example.org/"}, data.path());
        ASSERT_NE(server, nullptr);
        // The trailing slash of the public URL is dropped in the log. The space after "org"
        // anchors the end of the value, so a logged slash would fail the find.
        EXPECT_NE(server->log().find("public_url=https://brivane.example.org "), std::string::npos);
        token = ApiClient(server->apiPort()).login("keep@example.com", "pass-word-1");
        ASSERT_FALSE(token.empty());
        EXPECT_EQ(server->stop(), 0);
        EXPECT_NE(server->log().find("event=stopped"), std::string::npos);
    }
    // Started without --public-url. The token issued by the previous run must still authenticate.
    auto again = ServerProcess::start({}, data.path());
    ASSERT_NE(again, nullptr);
    const nlohmann::json me = ApiClient(again->apiPort()).get("/api/v1/auth/me", token).json();
    EXPECT_EQ(me["data"]["email"], "keep@example.com") << "accounts and tokens survive a restart";
    // Masking with others_all keeps only the bits for other users. none means the database file
    // grants them nothing.
    EXPECT_EQ(std::filesystem::status(data.path() / "brivane.db").permissions() &
                  std::filesystem::perms::others_all,
              std::filesystem::perms::none);
}

// One connection sends a complete request. The other sends headers and only the first 10 body
// bytes, so its request is still in progress.
TEST(LifecycleTest, aRequestInProgressFinishesAfterSigtermWhileIdleConnectionsClose)
{
    auto server = ServerProcess::start();
    ASSERT_NE(server, nullptr);
    RawConnection idle(server->apiPort());
    ASSERT_TRUE(idle.send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    RawConnection busy(server->apiPort());
    const std::string body = R"({"email":"nobody@example.com","password":"whatever"})";
    ASSERT_TRUE(
        busy.send("POST /api/v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                  "Content-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 10)));
    // Gives the server time to accept and start parsing both connections before it is told to
    // stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    // After terminate, the complete request gets its one answer and its connection closes. The
    // half-sent request is still allowed to finish.
    server->terminate();
    const std::string idleAnswer = idle.readUntilClosed();
    EXPECT_EQ(idleAnswer.rfind("HTTP/1.1 200", 0), 0u);
    // Searching from position 1 skips the first status line. Any hit would be a second response on
    // that connection.
    EXPECT_EQ(idleAnswer.find("HTTP/1.1", 1), std::string::npos) << "closed after its one answer";

    ASSERT_TRUE(busy.send(body.substr(10)));
    const std::string busyAnswer = busy.readUntilClosed();
    // The unknown account is refused inside a 200 envelope carrying INVALID_CREDENTIALS.
    // Connection: close tells the client this connection ends.
    EXPECT_EQ(busyAnswer.rfind("HTTP/1.1 200", 0), 0u) << busyAnswer;
    EXPECT_NE(busyAnswer.find("INVALID_CREDENTIALS"), std::string::npos);
    EXPECT_NE(busyAnswer.find("Connection: close"), std::string::npos);
    EXPECT_EQ(server->stop(), 0);
    EXPECT_EQ(server->log().find("shutdown_forced"), std::string::npos)
        << "no connection held the shutdown up";
}

// The second instance asks for the first one's API port. The web listener uses port 0, so only the
// API bind can collide, and that must exit 1 with "cannot bind".
TEST(LifecycleTest, aTakenPortIsAClearError)
{
    auto first = ServerProcess::start();
    ASSERT_NE(first, nullptr);
    TempDir data;
    const CommandResult second =
        runServerCommand({"--data-dir", data.path().string(), "--listen",
                          "127.0.0.1:" + std::to_string(first->apiPort()), "--web-listen", "127.0.0.1:0"});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.err.find("cannot bind"), std::string::npos) << second.err;
}

} // namespace
