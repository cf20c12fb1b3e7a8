// Terminal sessions over HTTP against a real brivane-server, whose links go to the real test sshd: the
// WebSocket stream (auth, ready, typed input, resize, refusals, idle time-out, a dropped link), the REST
// calls, the hand-over from a closed socket to REST, and one user's sessions out of another's reach.
#include "SshTestSupport.h"
#include "TerminalTestSupport.h"
#include "support/ServerProcess.h"
#include "support/ServiceClients.h"
#include "support/SshServiceTest.h"
#include "support/TerminalSocket.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

using namespace brivane::server::testing;
using namespace std::chrono_literals;
using brivane::server::ssh::testing::eventually;
using brivane::server::terminal::testing::isRun;
using brivane::server::terminal::testing::numberedLines;
using brivane::server::terminal::testing::readUntil;
using brivane::test::TestSshd;

namespace {

// The text every test expects in a session's output, on the stream and in REST reads, once its SSH
// link is gone.
constexpr const char *DisconnectMarker = "[连接已断开]";

// How the desktop client sorts the stream's error frames (case-insensitive).
bool saysTokenProblem(const std::string &message)
{
    // The refusal test expects this to match only for the bad-token case, so no other refusal
    // message may contain any of these words.
    return std::regex_search(message,
                             std::regex("token|令牌|认证|unauthorized|expired|过期", std::regex::icase));
}
bool saysLinkDown(const std::string &message)
{
    // The "ssh.*" alternatives need "ssh" somewhere before the phrase: "ssh link disconnected"
    // matches, but a bare "disconnected" does not.
    return std::regex_search(
        message,
        std::regex("ssh.*(断开|未建立|不可用)|重新连接|session is down|ssh.*disconnected|"
                   "ssh.*not connected",
                   std::regex::icase));
}

// A user of a server with the calls the tests make.
class Account
{
public:
    // Registers the user in the server's data directory, then signs in over the API. The checks
    // are non-fatal, so a failure leaves an empty token instead of ending the test here.
    Account(const ServerProcess &server, const std::string &email) : m_port(server.apiPort()), m_api(m_port)
    {
        EXPECT_EQ(addUser(server.dataDir(), email, "pass-word-1").exitCode, 0);
        m_token = m_api.login(email, "pass-word-1");
        EXPECT_FALSE(m_token.empty());
    }

    const std::string &token() const { return m_token; }

    // A connection to the sshd with its ed25519 key (which works without root, too), connected unless asked
    // not to.
    std::string addConnection(const TestSshd &sshd, bool connect = true) const
    {
        // With connect false the connection is only created. The refusal and REST-open tests use
        // such a never-connected connection.
        const nlohmann::json form {
            {"connectionName", "shell"},   {"host", "127.0.0.1"}, {"port", sshd.port()},
            {"username", sshd.username()}, {"authType", 2},       {"connectTimeout", 5},
            {"keepaliveInterval", 0}};
        const nlohmann::json created = m_api.post("/api/v1/ssh/create_connection", form, m_token).json();
        EXPECT_EQ(created["code"], "0000") << created;
        // Empty when the create reply carries no connectionId.
        const std::string id = created["data"].value("connectionId", "");
        if (connect) {
            const nlohmann::json connected =
                m_api
                    .post("/api/v1/ssh/connect?connectionId=" + urlEncode(id),
                          {{"authType", 2}, {"privateKey", sshd.privateKeyText()}}, m_token)
                    .json();
            EXPECT_EQ(connected["code"], "0000") << connected;
        }
        return id;
    }
    // A null body sends a POST with an empty raw body. This is for calls such as close, disconnect
    // and delete, whose arguments are in the query string. Any other body goes out as JSON.
    nlohmann::json post(const std::string &target, const nlohmann::json &body = nullptr) const
    {
        if (body.is_null())
            return m_api.send("POST", target, "", m_token).json();
        return m_api.post(target, body, m_token).json();
    }

    // The REST calls of a terminal.
    nlohmann::json open(const std::string &connectionId, int cols = 120, int rows = 24) const
    {
        return post("/api/v1/ssh/terminal/open",
                    {{"connectionId", connectionId}, {"cols", cols}, {"rows", rows}});
    }
    // Opens at the default 120x24. The intrusion test relies on that size to show nobody resized
    // the session.
    std::string openSession(const std::string &connectionId) const
    {
        const nlohmann::json opened = open(connectionId);
        EXPECT_EQ(opened["code"], "0000") << opened;
        // Empty when the open failed.
        return opened["data"].value("sessionId", "");
    }
    nlohmann::json write(const std::string &sessionId, const std::string &input) const
    {
        return post("/api/v1/ssh/terminal/write", {{"sessionId", sessionId}, {"input", input}});
    }
    nlohmann::json read(const std::string &sessionId) const
    {
        return m_api.get("/api/v1/ssh/terminal/read?sessionId=" + urlEncode(sessionId), m_token).json();
    }
    nlohmann::json exec(const std::string &sessionId, const std::string &command) const
    {
        return post("/api/v1/ssh/terminal/exec", {{"sessionId", sessionId}, {"command", command}});
    }
    nlohmann::json resize(const std::string &sessionId, int cols, int rows) const
    {
        return post("/api/v1/ssh/terminal/resize",
                    {{"sessionId", sessionId}, {"cols", cols}, {"rows", rows}});
    }
    nlohmann::json close(const std::string &sessionId) const
    {
        return post("/api/v1/ssh/terminal/close?sessionId=" + urlEncode(sessionId));
    }
    // Reads until the output holds `needle`.
    std::string readUntil(const std::string &sessionId, const std::string &needle,
                          std::chrono::milliseconds timeout = 10s) const
    {
        // Each poll contributes the read's output, or nothing when the call did not answer "0000".
        return brivane::server::terminal::testing::readUntil(
            [&] {
                const nlohmann::json answer = read(sessionId);
                return answer["code"] == "0000" ? answer["data"].value("output", "") : std::string();
            },
            needle, timeout);
    }

    // Scans up to 100 recent entries and returns the first with the given actionType, in the order
    // the server lists them. Returns null when none matches.
    nlohmann::json lastAudit(const std::string &action) const
    {
        const nlohmann::json entries =
            m_api.get("/api/v1/audit_logs/recent?limit=100", m_token).json()["data"];
        for (const nlohmann::json &entry : entries) {
            if (entry["actionType"] == action)
                return entry;
        }
        return nullptr;
    }

    // The stream, answered up to `ready`; null when it did not get there.
    std::unique_ptr<TerminalSocket> stream(const std::string &connectionId, std::string *sessionId = nullptr,
                                           const std::string &size = "&cols=120&rows=24") const
    {
        // The size part is appended after the connection id; by default it asks for 120 columns by
        // 24 rows.
        auto socket =
            TerminalSocket::open(m_port, "/ws/terminal?connectionId=" + urlEncode(connectionId) + size);
        if (!socket)
            return nullptr;
        // The token goes in an auth frame, never the URL. The server greets with auth_required
        // first and answers a good auth with ready, which carries the session id.
        const auto greeting = socket->next();
        EXPECT_TRUE(greeting && (*greeting)["type"] == "auth_required") << (greeting ? greeting->dump() : "");
        socket->send({{"type", "auth"}, {"token", m_token}});
        const auto ready = socket->next();
        if (!ready || (*ready)["type"] != "ready") {
            ADD_FAILURE() << "no ready frame: " << (ready ? ready->dump() : "nothing");
            return nullptr;
        }
        if (sessionId)
            *sessionId = (*ready).value("sessionId", "");
        return socket;
    }

private:
    std::uint16_t m_port;
    ApiClient m_api;
    std::string m_token;
};

// What a stream said until a condition held: the output frames joined, and every other frame.
struct Heard
{
    // The "output" fields of every output frame, joined in arrival order.
    std::string output;
    // Every frame that is not output, kept whole, such as error and closed frames.
    std::vector<nlohmann::json> others;
    // Set only when collection stopped because the server closed the socket.
    bool closed = false;
};

// enough is checked before every wait, so a condition already met returns at once. Each wait is
// given only the time left until the deadline. If the deadline passes, whatever was gathered is
// returned, and the callers' expectations report what is missing.
Heard collect(TerminalSocket &socket, const std::function<bool(const Heard &)> &enough,
              std::chrono::milliseconds timeout = 10s)
{
    Heard heard;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!enough(heard) && std::chrono::steady_clock::now() < deadline) {
        const auto frame = socket.next(std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()));
        // nullopt means either the wait timed out or the socket closed. waitClosed(0ms) tells the
        // two apart without waiting.
        if (!frame) {
            heard.closed = socket.waitClosed(0ms);
            if (heard.closed)
                break;
            // On a timeout the loop condition then finds the deadline passed and stops.
            continue;
        }
        if ((*frame)["type"] == "output")
            heard.output += (*frame).value("output", "");
        else
            heard.others.push_back(*frame);
    }
    return heard;
}

Heard collectUntil(TerminalSocket &socket, const std::string &needle, std::chrono::milliseconds timeout = 10s)
{
    return collect(
        socket, [&](const Heard &heard) { return heard.output.find(needle) != std::string::npos; }, timeout);
}

bool contains(const std::string &text, const std::string &needle)
{
    return text.find(needle) != std::string::npos;
}

class TerminalApiTest : public SshServiceTest
{
protected:
    static Account newAccount(const ServerProcess &server = *s_server)
    {
        static std::atomic<int> counter {0};
        return Account(server, "terminal-user-" + std::to_string(++counter) + "@example.com");
    }
};

TEST_F(TerminalApiTest, StreamRunsTypedInputAppliesResizesInOrderAndSurvivesBadFrames)
{
    const Account user = newAccount();
    const std::string connectionId = user.addConnection(*s_sshd);
    std::string sessionId;
    auto socket = user.stream(connectionId, &sessionId, "&cols=100&rows=30");
    ASSERT_TRUE(socket);
    EXPECT_FALSE(sessionId.empty());

    // The shell computes the answer, so this is more than the echo of the typed text.
    socket->send({{"type", "input"}, {"input", "echo typed-$((6*7)) $TERM\r"}});
    // $TERM is expanded by the remote shell, so this shows the terminal type the stream asked for.
    EXPECT_TRUE(contains(collectUntil(*socket, "typed-42 xterm-256color").output, "typed-42 xterm-256color"));
    socket->send({{"type", "input"}, {"input", "stty size\r"}});
    // stty prints rows before columns, so the requested 100x30 reads "30 100".
    EXPECT_TRUE(contains(collectUntil(*socket, "30 100\r\n").output, "30 100\r\n"));

    // The resize goes right before the command that looks at the size, and is applied first.
    socket->send({{"type", "resize"}, {"cols", 132}, {"rows", 40}});
    socket->send({{"type", "input"}, {"input", "stty size\r"}});
    // "40 132" can only show up if the resize frame was applied before the input frame sent after
    // it.
    EXPECT_TRUE(contains(collectUntil(*socket, "40 132\r\n").output, "40 132\r\n"));

    // A broken frame is answered with an error frame; the session goes on.
    for (const char *bad : {"not json", R"({"type":"input"})", R"({"type":"resize","cols":0,"rows":5})",
                            R"({"type":"launch"})"}) {
        // The four cases are a non-JSON text, an input frame without input, a resize to zero
        // columns and an unknown type.
        SCOPED_TRACE(bad);
        socket->sendText(bad);
        // Collection stops at the first frame that is not output. Shell output arriving meanwhile
        // is ignored.
        const Heard heard = collect(*socket, [](const Heard &heard) { return !heard.others.empty(); });
        // Exactly one error frame per bad frame: not none, and not one per field.
        ASSERT_EQ(heard.others.size(), 1u);
        EXPECT_EQ(heard.others[0]["type"], "error") << heard.others[0];
        EXPECT_FALSE(heard.others[0].value("message", "").empty());
    }
    socket->send({{"type", "input"}, {"input", "echo still-$((2+3))\r"}});
    const Heard after = collectUntil(*socket, "still-5");
    EXPECT_TRUE(contains(after.output, "still-5")) << after.output;

    const nlohmann::json audit = user.lastAudit("TERMINAL_OPEN");
    EXPECT_EQ(audit["connectionId"], connectionId) << audit;
    EXPECT_EQ(audit["result"], "SUCCESS");
}

TEST_F(TerminalApiTest, ASlowStreamReaderHoldsTheShellBackAndStillGetsEverythingInOrder)
{
    const Account user = newAccount();
    const std::string connectionId = user.addConnection(*s_sshd);
    auto socket = user.stream(connectionId);
    ASSERT_TRUE(socket);
    // A second, REST-driven session on the same connection. It stays usable for exec while the
    // stream's shell is blocked.
    const std::string watcher = user.openSession(connectionId);

    // About 20 MB: far more than the socket buffers, the stream's queue and the session's buffer hold.
    constexpr long lines = 2000000;
    // Holding reads before sending does not stop the input frame, because writes run independently
    // of reads.
    socket->holdReading();
    socket->send(
        {{"type", "input"}, {"input", "seq -f n%.0f 1 " + std::to_string(lines) + "; echo end-$((1+1))\r"}});
    // pgrep matches the exact name among this user's processes and exits 0 when one runs. A reply
    // without exitStatus counts as not running.
    const auto seqRuns = [&] {
        return user.exec(watcher, "pgrep -u \"$(id -u)\" -x seq")["data"].value("exitStatus", -1) == 0;
    };
    ASSERT_TRUE(eventually(seqRuns, 10s)) << "seq did not start";
    // With the output taken as fast as it comes, whether or not the socket keeps up, it is done in 3 s.
    std::this_thread::sleep_for(5s);
    // seq still alive after 5 s shows that the stalled reader's backpressure reached the shell,
    // instead of output piling up in the server.
    EXPECT_TRUE(seqRuns()) << "seq should be waiting for the reader";

    socket->resumeReading();
    // All of the roughly 20 MB must flow after the resume, hence the long deadline. The numbered
    // lines must form the unbroken run from 1 to lines, with none lost, doubled or reordered.
    const Heard heard = collectUntil(*socket, "end-2\r\n", 60s);
    EXPECT_TRUE(isRun(numberedLines(heard.output), 1, lines));
}

TEST_F(TerminalApiTest, StreamRefusesWithMessagesTheClientSortsAndCloses)
{
    const Account user = newAccount();
    const Account other = newAccount();
    const std::string connected = user.addConnection(*s_sshd);
    // Created only, never connected.
    const std::string idle = user.addConnection(*s_sshd, false);
    const std::string othersConnection = other.addConnection(*s_sshd);

    // Which of the two classifiers a case's error message must trigger. Other means neither.
    enum class Says { TokenProblem, LinkDown, Other };
    struct Case
    {
        const char *name;
        std::string query;
        nlohmann::json firstFrame;
        Says says;
    };
    // The first case puts a valid token in the URL under two names but sends a bad one in the auth
    // frame. It must still be refused as a token problem.
    const std::string valid = user.token();
    const std::vector<Case> cases {
        // A token in the URL counts for nothing.
        {"bad token",
         "?connectionId=" + connected + "&token=" + valid + "&access_token=" + valid,
         {{"type", "auth"}, {"token", "not-a-token"}},
         Says::TokenProblem},
        {"no auth frame first",
         "?connectionId=" + connected,
         {{"type", "input"}, {"input", "ls\r"}},
         Says::Other},
        {"connection not connected",
         "?connectionId=" + idle,
         {{"type", "auth"}, {"token", valid}},
         Says::LinkDown},
        {"another user's connection",
         "?connectionId=" + othersConnection,
         {{"type", "auth"}, {"token", valid}},
         Says::Other},
        {"no connection id", "?cols=80", {{"type", "auth"}, {"token", valid}}, Says::Other},
        {"size out of range",
         "?connectionId=" + connected + "&cols=0&rows=24",
         {{"type", "auth"}, {"token", valid}},
         Says::Other},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The upgrade succeeds and auth_required comes in every case. The refusal comes only after
        // the first frame, and then the server closes the socket.
        auto socket = TerminalSocket::open(s_server->apiPort(), "/ws/terminal" + c.query);
        ASSERT_TRUE(socket);
        const auto greeting = socket->next();
        ASSERT_TRUE(greeting);
        EXPECT_EQ((*greeting)["type"], "auth_required");
        socket->send(c.firstFrame);
        const auto answer = socket->next();
        ASSERT_TRUE(answer);
        ASSERT_EQ((*answer)["type"], "error") << *answer;
        const std::string message = (*answer).value("message", "");
        EXPECT_EQ(saysTokenProblem(message), c.says == Says::TokenProblem) << message;
        EXPECT_EQ(saysLinkDown(message), c.says == Says::LinkDown) << message;
        EXPECT_TRUE(socket->waitClosed());
    }
    // The other user's connection was not touched: a REST open there still answers as a missing one.
    EXPECT_EQ(user.open(othersConnection)["code"], "NOT_FOUND");
}

// The server's resident memory in KiB, or -1.
long residentKiB(pid_t pid)
{
    // Reads Linux's /proc status for the process. From a line such as "VmRSS:   12345 kB", stol
    // skips the spaces and stops at " kB", giving 12345. Returns -1 when the file cannot be read
    // or has no such line.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

TEST_F(TerminalApiTest, ErrorFramesForAClientThatReadsNothingAreBounded)
{
    const Account user = newAccount();
    const std::string connectionId = user.addConnection(*s_sshd);
    auto socket = user.stream(connectionId);
    ASSERT_TRUE(socket);
    const std::string watcher = user.openSession(connectionId);
    // The test process's pid makes the marker name distinct in the sshd user's home directory.
    const std::string marker = "frames-done-" + std::to_string(::getpid());
    // Clears a marker left by an earlier run, so only this run's touch can satisfy the check
    // below.
    user.exec(watcher, "rm -f ~/" + marker);

    socket->holdReading();
    // Measured after holding reads, before any bad frame is sent.
    const long before = residentKiB(s_server->pid());
    // Each bad frame is a few bytes and its error frame ten times more: unbounded, these would queue
    // tens of megabytes in the server.
    for (int i = 0; i < 400000; ++i)
        socket->sendText("x");
    // Sent after all the bad frames. Its touch runs only once the server has handled them, so the
    // marker's existence shows the whole backlog was read.
    socket->send({{"type", "input"}, {"input", "touch ~/" + marker + "\r"}});
    const auto framesRead = [&] {
        return user.exec(watcher, "test -e ~/" + marker)["data"].value("exitStatus", -1) == 0;
    };
    ASSERT_TRUE(eventually(framesRead, 60s)) << "the frames were not all read";
    const long grown = residentKiB(s_server->pid()) - before;
    // Growth must stay under 16 MiB, given in KiB as residentKiB reports it.
    EXPECT_LT(grown, 16 * 1024) << "KiB";
    user.exec(watcher, "rm -f ~/" + marker);
}

TEST_F(TerminalApiTest, RestCallsRunTheSessionAndExecAnswersOneCommand)
{
    const Account user = newAccount();
    const std::string connectionId = user.addConnection(*s_sshd);
    const nlohmann::json opened = user.open(connectionId, 100, 30);
    ASSERT_EQ(opened["code"], "0000") << opened;
    const std::string sessionId = opened["data"].value("sessionId", "");
    // The open answer already carries the shell's first output.
    EXPECT_FALSE(opened["data"].value("initialOutput", "").empty()) << "the prompt comes with the answer";

    // Several writes in a row arrive in order, and the output comes back once and in order.
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(user.write(sessionId, "echo n" + std::to_string(i) + "\n")["code"], "0000");
    // Continues the count from n4 to n3000 after the three echoes. Across all reads the output
    // must hold n1..n3000 as one run, so lost, repeated or reordered output fails.
    ASSERT_EQ(user.write(sessionId, "seq -f n%g 4 3000; echo end-$((1+1))\n")["code"], "0000");
    EXPECT_TRUE(isRun(numberedLines(user.readUntil(sessionId, "end-2\r\n")), 1, 3000));

    ASSERT_EQ(user.write(sessionId, "stty size\n")["code"], "0000");
    EXPECT_TRUE(contains(user.readUntil(sessionId, "30 100\r\n"), "30 100\r\n"));
    ASSERT_EQ(user.resize(sessionId, 90, 20)["code"], "0000");
    ASSERT_EQ(user.write(sessionId, "stty size\n")["code"], "0000");
    EXPECT_TRUE(contains(user.readUntil(sessionId, "20 90\r\n"), "20 90\r\n"));

    // stderr is merged into output in order, and the command's exit status 3 still gives a "0000"
    // answer.
    const nlohmann::json ran = user.exec(sessionId, "echo out; echo err >&2; exit 3");
    ASSERT_EQ(ran["code"], "0000") << ran;
    EXPECT_EQ(ran["data"]["output"], "out\nerr\n");
    EXPECT_EQ(user.lastAudit("TERMINAL_EXEC")["connectionId"], connectionId);
    EXPECT_EQ(user.lastAudit("TERMINAL_OPEN")["connectionId"], connectionId);

    ASSERT_EQ(user.close(sessionId)["code"], "0000");
    // The braced list runs these calls left to right. After the close, a read, a write and a
    // second close are all refused like any unknown session.
    for (const nlohmann::json &gone :
         {user.read(sessionId), user.write(sessionId, "x"), user.close(sessionId)}) {
        EXPECT_EQ(gone["code"], "ILLEGAL_PARAMETER") << gone;
        EXPECT_TRUE(contains(gone.value("info", ""), "不存在")) << gone;
    }
}

TEST_F(TerminalApiTest, RestOpenNeedsTheCallersLiveConnection)
{
    const Account user = newAccount();
    const Account other = newAccount();
    const std::string idle = user.addConnection(*s_sshd, false);
    const std::string othersConnection = other.addConnection(*s_sshd);

    const nlohmann::json notConnected = user.open(idle);
    // A never-connected connection is refused with a message the client sorts as link-down, and
    // the failed open is audited as FAILED.
    EXPECT_EQ(notConnected["code"], "SSH_NOT_CONNECTED") << notConnected;
    EXPECT_TRUE(saysLinkDown(notConnected.value("info", ""))) << notConnected;
    EXPECT_EQ(user.lastAudit("TERMINAL_OPEN")["result"], "FAILED");

    // Another user's connection gets the same answer as an id that does not exist.
    EXPECT_EQ(user.open(othersConnection)["code"], "NOT_FOUND");
    EXPECT_EQ(user.open("no-such-connection")["code"], "NOT_FOUND");
    // Zero columns is rejected before anything else.
    EXPECT_EQ(user.open(idle, 0, 24)["code"], "INVALID_ARGUMENT");
}

TEST_F(TerminalApiTest, OneUsersSessionIsOutOfAnothersReach)
{
    const Account owner = newAccount();
    const Account intruder = newAccount();
    const std::string sessionId = owner.openSession(owner.addConnection(*s_sshd));
    ASSERT_FALSE(sessionId.empty());

    // Every attempt runs as the list is built, before the owner uses the session again. Each must
    // get the same refusal as for a missing session.
    const std::vector<std::pair<const char *, nlohmann::json>> attempts {
        {"read", intruder.read(sessionId)},
        {"write", intruder.write(sessionId, "touch intruder-was-here\n")},
        {"resize", intruder.resize(sessionId, 50, 10)},
        {"exec", intruder.exec(sessionId, "echo no")},
        {"close", intruder.close(sessionId)},
    };
    for (const auto &[name, answer] : attempts) {
        SCOPED_TRACE(name);
        EXPECT_EQ(answer["code"], "ILLEGAL_PARAMETER") << answer;
        EXPECT_TRUE(contains(answer.value("info", ""), "不存在")) << answer;
    }

    // The owner's session is whole: not closed, not resized, nothing typed into it.
    ASSERT_EQ(owner.write(sessionId, "stty size; ls intruder-was-here; echo done-$((1+1))\n")["code"],
              "0000");
    const std::string output = owner.readUntil(sessionId, "done-2\r\n");
    // The session still has the 120x24 it was opened with, so the intruder's resize did nothing.
    EXPECT_TRUE(contains(output, "24 120\r\n")) << output;
    // ls fails, so the intruder's touch never ran.
    EXPECT_TRUE(contains(output, "No such file")) << output;
}

TEST_F(TerminalApiTest, AClosedSocketLeavesTheSessionToRest)
{
    const Account user = newAccount();
    std::string sessionId;
    auto socket = user.stream(user.addConnection(*s_sshd), &sessionId);
    ASSERT_TRUE(socket);
    socket->send({{"type", "input"}, {"input", "echo before-$((1+1))\r"}});
    ASSERT_TRUE(contains(collectUntil(*socket, "before-2").output, "before-2"));
    // The drop simulates a lost network, without a closing handshake. The reset's destructor then
    // waits for the io thread to finish.
    socket->drop();
    socket.reset();

    // The session outlives its stream and answers REST calls.
    ASSERT_EQ(user.write(sessionId, "echo after-$((2+3))\n")["code"], "0000");
    EXPECT_TRUE(contains(user.readUntil(sessionId, "after-5"), "after-5"));
}

TEST_F(TerminalApiTest, ALostLinkEndsStreamedAndPolledSessionsWithTheMarker)
{
    const Account user = newAccount();
    // The three ways to lose the link, each tried on a fresh connection, since the previous one is
    // gone.
    const std::function<void(const std::string &)> kick = [](const std::string &) {
        s_sshd->kickAllSessions();
    };
    const std::function<void(const std::string &)> disconnect = [&](const std::string &id) {
        EXPECT_EQ(user.post("/api/v1/ssh/disconnect?connectionId=" + urlEncode(id))["code"], "0000");
    };
    const std::function<void(const std::string &)> remove = [&](const std::string &id) {
        EXPECT_EQ(user.post("/api/v1/ssh/delete_connection?connectionId=" + urlEncode(id))["code"], "0000");
    };
    for (const auto &[how, loseLink] :
         {std::pair {"sshd ends the session", kick}, std::pair {"the user disconnects", disconnect},
          std::pair {"the user deletes the connection", remove}}) {
        SCOPED_TRACE(how);
        const std::string connectionId = user.addConnection(*s_sshd);
        // Opened before the stream, so both a polled and a streamed session share the same link
        // when it drops.
        const std::string polled = user.openSession(connectionId);
        auto socket = user.stream(connectionId);
        ASSERT_TRUE(socket);

        loseLink(connectionId);

        // The marker arrives as output, then one closed frame with reason link_closed, then the
        // server closes.
        const Heard heard = collect(*socket, [](const Heard &heard) { return !heard.others.empty(); });
        EXPECT_TRUE(contains(heard.output, DisconnectMarker)) << heard.output;
        ASSERT_EQ(heard.others.size(), 1u);
        EXPECT_EQ(heard.others[0]["type"], "closed") << heard.others[0];
        EXPECT_EQ(heard.others[0]["reason"], "link_closed") << heard.others[0];
        EXPECT_TRUE(socket->waitClosed());

        // The read that brings the marker also says, apart from the text, that the link dropped; the
        // reads before it do not.
        std::string polledOutput;
        nlohmann::json last;
        // Polls every 10 ms for up to 10 s. Only the read that delivers the marker may carry
        // "ended"; last keeps that read for the check below.
        for (const auto deadline = std::chrono::steady_clock::now() + 10s;
             !contains(polledOutput, DisconnectMarker) && std::chrono::steady_clock::now() < deadline;) {
            last = user.read(polled);
            ASSERT_EQ(last["code"], "0000") << last;
            polledOutput += last["data"].value("output", "");
            if (!contains(polledOutput, DisconnectMarker)) {
                EXPECT_FALSE(last["data"].contains("ended")) << last;
            }
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_TRUE(contains(polledOutput, DisconnectMarker));
        EXPECT_EQ(last["data"].value("ended", ""), "link_closed") << last;
        // Once a read has reported the end, the session is removed, and the next read is refused
        // as for a missing session.
        const nlohmann::json gone = user.read(polled);
        EXPECT_TRUE(contains(gone.value("info", ""), "不存在")) << gone;
    }
}

TEST_F(TerminalApiTest, AnIdleStreamIsToldAndClosed)
{
    // A separate server with a 2-second idle limit, while the suite's shared server keeps its
    // default.
    auto server = ServerProcess::start({"--terminal-idle-timeout", "2"});
    ASSERT_TRUE(server);
    const Account user = newAccount(*server);
    auto socket = user.stream(user.addConnection(*s_sshd));
    ASSERT_TRUE(socket);

    const auto started = std::chrono::steady_clock::now();
    const Heard heard = collect(*socket, [](const Heard &heard) { return !heard.others.empty(); });
    ASSERT_EQ(heard.others.size(), 1u);
    EXPECT_EQ(heard.others[0], (nlohmann::json {{"type", "closed"}, {"reason", "idle_timeout"}}));
    // At least 1.5 s shows the close was not early, while allowing some slack below the 2 s
    // setting.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1500ms);
    EXPECT_TRUE(socket->waitClosed());
}

TEST_F(TerminalApiTest, TheServerStopsCleanlyWithLiveTerminals)
{
    auto server = ServerProcess::start();
    ASSERT_TRUE(server);
    const Account user = newAccount(*server);
    const std::string connectionId = user.addConnection(*s_sshd);
    auto streamed = user.stream(connectionId);
    ASSERT_TRUE(streamed);
    const std::string polled = user.openSession(connectionId);
    ASSERT_EQ(user.write(polled, "sleep 30\n")["code"], "0000");
    // One stream still waiting for its auth frame, too.
    auto waiting = TerminalSocket::open(server->apiPort(), "/ws/terminal?connectionId=" + connectionId);
    ASSERT_TRUE(waiting);

    EXPECT_EQ(server->stop(), 0) << server->log();
    // Stopping the server closes the live stream from its side.
    EXPECT_TRUE(streamed->waitClosed());
}

TEST(TerminalIdleTimeoutOption, AcceptsWholeSecondsOnly)
{
    // Zero, negative, non-numeric, fractional and empty values must each make the server exit
    // non-zero with an error naming the option.
    for (const char *bad : {"0", "-5", "ten", "1.5", ""}) {
        SCOPED_TRACE(bad);
        const CommandResult result = runServerCommand({"--terminal-idle-timeout", bad});
        EXPECT_NE(result.exitCode, 0);
        EXPECT_TRUE(contains(result.err, "--terminal-idle-timeout")) << result.err;
    }
    // The help text must list the option with its SECONDS argument.
    EXPECT_TRUE(contains(runServerCommand({"--help"}).out, "--terminal-idle-timeout SECONDS"));
}

} // namespace
