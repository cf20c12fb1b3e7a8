// The operations agent over HTTP against a real brivane-server whose links go to the real test sshd: the
// conversation calls and their owner checks, the run stream (401 before streaming, NDJSON events with run
// ids, one run per conversation), the built-in engine's diagnoses from real command output, approvals and
// confirmations, and a scripted chat-completions provider (tool calls split across chunks, errors, a slow
// provider, a stream cut in the middle, cancel stopping a long command).
#include "AgentTestSupport.h"
#include "support/ServiceClients.h"
#include "support/SshServiceTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

using namespace brivane::server::testing;
using namespace brivane::server::agents::testing;

namespace {

// A user with a live terminal on the test sshd.
class Operator
{
public:
    // Each Operator is a fresh account logged in through the API, with its own SSH connection to
    // the test sshd using key authentication (authType 2, the sshd's private key) and one 120 by
    // 30 terminal opened on it. Each step is checked with EXPECT rather than ASSERT, so a failed
    // step leaves an empty id and the test goes on, failing at the next call that needs it.
    Operator(const ServerProcess &server, const brivane::test::TestSshd &sshd) : m_api(server.apiPort())
    {
        // The counter plus the process id keeps each email distinct across the Operators of one
        // run and across test processes.
        static int count = 0;
        const std::string email =
            "agent-user-" + std::to_string(++count) + "-" + std::to_string(::getpid()) + "@example.com";
        EXPECT_EQ(addUser(server.dataDir(), email, "pass-word-1").exitCode, 0);
        m_token = m_api.login(email, "pass-word-1");
        const nlohmann::json created = m_api
                                           .post("/api/v1/ssh/create_connection",
                                                 {{"connectionName", "host"},
                                                  {"host", "127.0.0.1"},
                                                  {"port", sshd.port()},
                                                  {"username", sshd.username()},
                                                  {"authType", 2},
                                                  {"connectTimeout", 5},
                                                  {"keepaliveInterval", 0}},
                                                 m_token)
                                           .json();
        // value with a default gives an empty id when the call failed, instead of throwing on a
        // missing field.
        m_connectionId = created["data"].value("connectionId", "");
        const nlohmann::json connected =
            m_api
                .post("/api/v1/ssh/connect?connectionId=" + urlEncode(m_connectionId),
                      {{"authType", 2}, {"privateKey", sshd.privateKeyText()}}, m_token)
                .json();
        // "0000" is the API's success code; the whole reply is streamed into the failure message.
        EXPECT_EQ(connected["code"], "0000") << connected;
        const nlohmann::json opened =
            m_api
                .post("/api/v1/ssh/terminal/open",
                      {{"connectionId", m_connectionId}, {"cols", 120}, {"rows", 30}}, m_token)
                .json();
        EXPECT_EQ(opened["code"], "0000") << opened;
        // This terminal id is what every run request sends as terminalSessionId and what shell()
        // executes in.
        m_terminal = opened["data"].value("sessionId", "");
    }

    const std::string &token() const { return m_token; }
    const std::string &terminal() const { return m_terminal; }
    const ApiClient &api() const { return m_api; }

    // Creates an ssh_ops conversation and returns its id, or an empty string when creation failed.
    std::string newSession() const
    {
        const nlohmann::json created =
            m_api.post("/api/v1/agent-sessions", {{"agentType", "ssh_ops"}}, m_token).json();
        EXPECT_EQ(created["code"], "0000") << created;
        return created["data"].value("id", "");
    }
    // Builds the body of a run request; the language defaults to en-US, and zh-CN is what the
    // Chinese checks below pass.
    nlohmann::json request(const std::string &session, const std::string &message,
                           const std::string &language = "en-US") const
    {
        return {{"sessionId", session},
                {"agentType", "ssh_ops"},
                {"message", message},
                {"terminalSessionId", m_terminal},
                {"preferredLanguage", language}};
    }
    // Opens a run stream, waits for the HTTP status, then reads until the stream ends or readAll's
    // default wait runs out, and returns every decoded event.
    std::vector<Event> ask(const ServerProcess &server, const std::string &session,
                           const std::string &message, const std::string &language = "en-US") const
    {
        RunStream stream(server.apiPort(), m_token, request(session, message, language));
        EXPECT_EQ(stream.status(), 200);
        const auto &events = stream.readAll();
        if (!stream.ended()) {
            // What the service was doing when the stream went quiet is the only clue a rare stall leaves.
            const std::string log = server.log();
            // Only the last 6000 characters of the log are shown; a shorter log is shown whole.
            ADD_FAILURE() << "the run stream did not end; the service's log ends with:\n"
                          << log.substr(log.size() > 6000 ? log.size() - 6000 : 0);
        }
        return events;
    }
    // Runs a command on the host through the terminal's exec call: its output.
    std::string shell(const std::string &command) const
    {
        // A failed exec call has no data.output, so the result is then an empty string.
        const nlohmann::json answer =
            m_api
                .post("/api/v1/ssh/terminal/exec", {{"sessionId", m_terminal}, {"command", command}}, m_token)
                .json();
        return answer["data"].value("output", "");
    }
    nlohmann::json messages(const std::string &session) const
    {
        // limit=300 is far above the eight messages any test here stores in one conversation.
        return m_api.get("/api/v1/agent-sessions/" + session + "/messages?limit=300", m_token).json();
    }

private:
    ApiClient m_api;
    std::string m_token;
    std::string m_connectionId;
    std::string m_terminal;
};

// Builds the message a client sends when the user chooses to run a proposed command: a server
// line, the confirmation marker, a fixed instruction, and the command in a bash block. The tests
// below show the agent runs a command from it only when it matches one it proposed and has not run
// yet.
std::string confirmation(const std::string &command)
{
    return "Current server：host (me@127.0.0.1:22)\n\n[CORVANE_ACTION_CONFIRM]\n"
           "我已选择继续执行这条命令。只允许执行下面这一条命令，不要扩大范围：\n\n```bash\n" +
        command + "\n```";
}

// Checks the shape every finished run must have: at least one event, one non-empty run id shared
// by all events, no tool call id used twice, and a last event of done or error. ASSERT_FALSE
// leaves only this helper, not the calling test.
void expectWellFormed(const std::vector<Event> &events)
{
    ASSERT_FALSE(events.empty());
    std::set<std::string> runIds;
    std::set<std::string> callIds;
    for (const Event &event : events) {
        // An event without runId adds an empty string, so either the set grows past one or its
        // only member is empty, and one of the checks below fails.
        runIds.insert(event.value("runId", ""));
        if (event["event"] == "tool_call")
            EXPECT_TRUE(callIds.insert(event.value("toolCallId", "")).second) << "tool call id used twice";
    }
    EXPECT_EQ(runIds.size(), 1u);
    EXPECT_FALSE(runIds.begin()->empty());
    const std::string last = events.back().value("event", "");
    EXPECT_TRUE(last == "done" || last == "error") << events.back();
}

// ---------------------------------------------------------------------------------------------------------
// The built-in engine

class BuiltinAgentTest : public SshServiceTest
{
};

TEST_F(BuiltinAgentTest, AgentListConversationsAndOwnerChecks)
{
    Operator alice(*s_server, *s_sshd);
    Operator bob(*s_server, *s_sshd);
    const nlohmann::json agents = alice.api().get("/api/v1/agents", alice.token()).json();
    ASSERT_EQ(agents["code"], "0000");
    EXPECT_EQ(agents["data"][0]["agentType"], "ssh_ops");
    EXPECT_EQ(agents["data"][0]["enabled"], true);
    EXPECT_NE(agents["data"][0]["displayName"].get<std::string>().find("built-in"), std::string::npos);

    const std::string session = alice.newSession();
    const auto events =
        alice.ask(*s_server, session, "Current server：host (me@127.0.0.1:22)\n\nhello there");
    expectWellFormed(events);

    const nlohmann::json listed =
        alice.api().get("/api/v1/agent-sessions?limit=30&agentType=ssh_ops", alice.token()).json();
    ASSERT_EQ(listed["data"].size(), 1u);
    EXPECT_EQ(listed["data"][0]["id"], session);
    EXPECT_EQ(listed["data"][0]["title"], "hello there");
    // One run stores two messages: the user's and the assistant's.
    EXPECT_EQ(listed["data"][0]["messageCount"], 2);
    EXPECT_TRUE(listed["data"][0]["updatedAt"].is_number());

    // Bob sees nothing of it, and cannot run or stop anything in it.
    EXPECT_TRUE(bob.api().get("/api/v1/agent-sessions", bob.token()).json()["data"].empty());
    EXPECT_EQ(bob.api().get("/api/v1/agent-sessions/" + session, bob.token()).json()["code"], "NOT_FOUND");
    EXPECT_EQ(bob.messages(session)["code"], "NOT_FOUND");
    // A run in someone else's conversation still gets a 200 stream, holding a single error event.
    const auto refused = bob.ask(*s_server, session, "df");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0]["errorCode"], "session_not_found");
    // Cancel reports false in data when the caller has nothing running in that conversation.
    EXPECT_EQ(bob.api()
                  .post("/api/v1/agent-runs/stream/cancel", {{"sessionId", session}}, bob.token())
                  .json()["data"],
              false);

    // A bad token is refused before anything streams.
    HttpCall call {"POST",
                   "/api/v1/agent-runs/stream",
                   alice.request(session, "x").dump(),
                   {{"Authorization", "Bearer nope"}, {"Content-Type", "application/json"}}};
    // A raw call is used so the 401 is seen as the HTTP status itself, with no stream started.
    EXPECT_EQ(httpCall(s_server->apiPort(), call).status, 401);
}

TEST_F(BuiltinAgentTest, DiskQuestionIsAnsweredFromRealCommandOutput)
{
    Operator user(*s_server, *s_sshd);
    const std::string session = user.newSession();
    const auto events = user.ask(*s_server, session, "why is the disk full?");
    expectWellFormed(events);
    const auto calls = eventsOf(events, "tool_call");
    ASSERT_GE(calls.size(), 2u);
    // toolInput is a JSON document carried as a string, so it is parsed a second time to read the
    // command.
    EXPECT_EQ(nlohmann::json::parse(calls[0]["toolInput"].get<std::string>())["command"], "df -hP");
    const auto results = eventsOf(events, "tool_result");
    ASSERT_EQ(results.size(), calls.size());
    EXPECT_EQ(results[0]["status"], "success");
    EXPECT_FALSE(eventsOf(events, "round_end").empty());
    // The built-in engine reports 8 as its step limit; the provider suite sets its own limit with
    // --agent-max-rounds.
    EXPECT_EQ(eventsOf(events, "round_end")[0]["stepInfo"]["maxSteps"], 8);

    // The table names the host's real root filesystem with its real use.
    const std::string answer = finalText(events);
    // df -P prints one POSIX line per filesystem: device, blocks, used, available, use percent,
    // mount point; tail keeps the line for /.
    const std::string df = user.shell("df -P / | tail -1");
    char device[256] = {};
    long blocks = 0, used = 0, available = 0;
    int percent = 0;
    // All five fields must be read; "%d%%" takes the number and consumes the percent sign after
    // it.
    ASSERT_EQ(std::sscanf(df.c_str(), "%255s %ld %ld %ld %d%%", device, &blocks, &used, &available, &percent),
              5)
        << df;
    EXPECT_NE(answer.find("| `/` |"), std::string::npos) << answer;
    // Other work on the machine may move the figure by a point between the agent's reading and ours.
    const bool showsUse = answer.find(std::to_string(percent) + "%") != std::string::npos ||
        answer.find(std::to_string(percent - 1) + "%") != std::string::npos ||
        answer.find(std::to_string(percent + 1) + "%") != std::string::npos;
    EXPECT_TRUE(showsUse) << answer << "\nroot use now: " << percent << "%";
    EXPECT_NE(answer.find("Biggest directories"), std::string::npos) << answer;

    // The same in Chinese.
    const auto chinese = user.ask(*s_server, user.newSession(), "磁盘为什么满了？", "zh-CN");
    // The kinds of all events go into the failure message, to show how far the Chinese run got.
    std::string kinds;
    for (const Event &event : chinese)
        kinds += event.value("event", "?") + " ";
    EXPECT_NE(finalText(chinese).find("磁盘使用情况"), std::string::npos) << finalText(chinese) << "\nevents: " << kinds;
}

TEST_F(BuiltinAgentTest, ServiceDownIsDiagnosedWithoutPuttingTheNameOnACommandLine)
{
    Operator user(*s_server, *s_sshd);
    // The text after the service name holds shell operators and a second command; the loop checks
    // that no tool call ever carries it.
    const auto events = user.ask(*s_server, user.newSession(), "nginx is down; && touch /tmp/pwned");
    expectWellFormed(events);
    for (const Event &call : eventsOf(events, "tool_call")) {
        const std::string command = nlohmann::json::parse(call["toolInput"].get<std::string>())["command"];
        EXPECT_EQ(command.find("pwned"), std::string::npos) << command;
    }
    const std::string answer = finalText(events);
    EXPECT_NE(answer.find("nginx"), std::string::npos) << answer;
    // Either the host has no such unit or process, or the report shows the unit's state.
    EXPECT_TRUE(answer.find("not running") != std::string::npos || answer.find("State:") != std::string::npos)
        << answer;
}

TEST_F(BuiltinAgentTest, DeletionWaitsForApprovalAndAConfirmationRunsItOnce)
{
    Operator user(*s_server, *s_sshd);
    // The process id keeps the directory apart from other runs of this test.
    const std::string path = "/tmp/brivane-agent-" + std::to_string(::getpid());
    // A directory with a file in it, so plain rmdir would not do and the agent has to propose rm
    // -r.
    user.shell("mkdir -p " + path + " && touch " + path + "/x");
    const std::string session = user.newSession();
    const auto events = user.ask(*s_server, session, "delete " + path);
    expectWellFormed(events);
    const auto asks = eventsOf(events, "user_action_required");
    ASSERT_EQ(asks.size(), 1u);
    const Event &request = asks[0]["userActionRequired"];
    // The proposed command quotes the path in single quotes and ends options with "--" before it.
    const std::string command = "rm -r -- '" + path + "'";
    EXPECT_EQ(request["mode"], "approval");
    EXPECT_EQ(request["command"], command);
    EXPECT_EQ(request["canContinue"], true);
    EXPECT_FALSE(request.value("title", "").empty());
    EXPECT_FALSE(request.value("reason", "").empty());
    const auto result =
        nlohmann::json::parse(eventsOf(events, "tool_result")[0]["content"].get<std::string>());
    EXPECT_EQ(result["requiresApproval"], true);
    // Nothing was deleted while the approval is pending.
    EXPECT_EQ(user.shell("test -e " + path + " && echo present"), "present\n");

    // A command that was never proposed is not run by a confirmation.
    const auto unasked = user.ask(*s_server, session, confirmation("rm -r -- '/tmp'"));
    EXPECT_TRUE(eventsOf(unasked, "tool_call").empty());

    // A confirmation matching the proposal runs exactly one tool call, and the directory is gone
    // afterwards.
    const auto confirmed = user.ask(*s_server, session, confirmation(command));
    expectWellFormed(confirmed);
    ASSERT_EQ(eventsOf(confirmed, "tool_call").size(), 1u);
    EXPECT_EQ(user.shell("test -e " + path + " || echo gone"), "gone\n");

    // The approval was used up.
    user.shell("mkdir -p " + path);
    const auto again = user.ask(*s_server, session, confirmation(command));
    EXPECT_TRUE(eventsOf(again, "tool_call").empty());
    EXPECT_EQ(user.shell("test -e " + path + " && echo present"), "present\n");
    user.shell("rmdir " + path);

    // History: each run is the user message as sent and an assistant message whose steps replay its events.
    const nlohmann::json history = user.messages(session);
    ASSERT_EQ(history["code"], "0000");
    const auto &messages = history["data"];
    // Four runs (delete, the unasked confirmation, the real one, the repeat) of two messages each
    // make 8.
    ASSERT_EQ(messages.size(), 8u);
    EXPECT_EQ(messages[0]["role"], "user");
    EXPECT_EQ(messages[0]["content"], "delete " + path);
    EXPECT_EQ(messages[1]["role"], "assistant");
    // The stored assistant message carries the run id the live stream used.
    EXPECT_EQ(messages[1]["runId"], events.front()["runId"]);
    std::vector<std::string> replayed;
    // Every stored step is a react_event whose outputJson is the JSON of one event, from which its
    // kind is read.
    for (const auto &step : messages[1]["steps"]) {
        EXPECT_EQ(step["stepType"], "react_event");
        replayed.push_back(nlohmann::json::parse(step["outputJson"].get<std::string>())["event"]);
    }
    std::vector<std::string> live;
    // The stored steps hold no text or heartbeat events, so those are dropped from the live list
    // before the two are compared in order.
    for (const Event &event : events)
        if (event["event"] != "text" && event["event"] != "heartbeat")
            live.push_back(event["event"]);
    EXPECT_EQ(replayed, live);
    // Index 4 is the user message of the third run, the matching confirmation, stored exactly as
    // sent.
    EXPECT_EQ(messages[4]["content"], confirmation(command));

    // The audit trail has the approval and the confirmed command.
    const nlohmann::json audit = user.api().get("/api/v1/audit_logs/recent?limit=50", user.token()).json();
    std::set<std::string> actions;
    for (const auto &entry : audit["data"])
        actions.insert(entry.value("actionType", ""));
    EXPECT_TRUE(actions.count("AGENT_APPROVAL_REQUESTED")) << audit;
    EXPECT_TRUE(actions.count("AGENT_COMMAND_CONFIRMED")) << audit;
    EXPECT_TRUE(actions.count("AGENT_RUN")) << audit;
}

// An ordinary account installs through sudo, which asks for a password that only the user can type: the card
// hands the command to the terminal, and a confirmation cannot make the agent run it.
TEST_F(BuiltinAgentTest, InstallByAnOrdinaryAccountIsHandedToTheTerminal)
{
    Operator user(*s_server, *s_sshd);
    // A root account installs without sudo, so the card this test expects would not appear.
    if (user.shell("id -u") == "0\n")
        GTEST_SKIP() << "the test account is root";
    const std::string session = user.newSession();
    const auto events = user.ask(*s_server, session, "install brivane-no-such-package");
    expectWellFormed(events);
    const auto asks = eventsOf(events, "user_action_required");
    // No card plus an answer mentioning a package manager is taken as a host without one.
    if (asks.empty() && finalText(events).find("package manager") != std::string::npos)
        GTEST_SKIP() << "the host has no package manager";
    ASSERT_EQ(asks.size(), 1u) << finalText(events);
    const Event &request = asks[0]["userActionRequired"];
    const std::string command = request.value("command", "");
    // rfind with position 0 only matches at the start, so this checks the command begins with
    // "sudo ".
    EXPECT_EQ(command.rfind("sudo ", 0), 0u) << command;
    EXPECT_NE(command.find("'brivane-no-such-package'"), std::string::npos) << command;
    // manualOnly marks a card whose command is for the user to run in the terminal.
    EXPECT_EQ(request["manualOnly"], true);

    // Even an exact confirmation of the manual-only command makes no tool call.
    const auto confirmed = user.ask(*s_server, session, confirmation(command));
    EXPECT_TRUE(eventsOf(confirmed, "tool_call").empty());
}

TEST_F(BuiltinAgentTest, ManualDoneContinuesWithAReadOfTheTerminal)
{
    Operator user(*s_server, *s_sshd);
    // The message carries the manual-done marker and, in a bash block, the command the user says
    // they ran; it is sent in zh-CN.
    const auto events =
        user.ask(*s_server, user.newSession(),
                 "[CORVANE_ACTION_MANUAL_DONE]\n我已在 SSH 终端手动完成以下操作，请继续做只读验证和后续诊断："
                 "\n\n```bash\nsystemctl restart nginx\n```",
                 "zh-CN");
    expectWellFormed(events);
    const auto calls = eventsOf(events, "tool_call");
    ASSERT_EQ(calls.size(), 1u);
    // The only call is a terminal read: the command from the message is not run again.
    EXPECT_EQ(calls[0]["toolName"], "readTerminal");
    EXPECT_NE(finalText(events).find("终端当前显示"), std::string::npos) << finalText(events);
}

// ---------------------------------------------------------------------------------------------------------
// A scripted model provider

class ProviderAgentTest : public SshServiceTest
{
protected:
    // The fake provider starts first because the server needs its URL. The model key goes into a
    // file named by process id, and the server is started with a 2-second model time-out and at
    // most 4 rounds, which the time-out case and the provider tests depend on.
    static void SetUpTestSuite()
    {
        s_provider = std::make_unique<FakeChatProvider>();
        s_keyFile =
            std::filesystem::temp_directory_path() / ("brivane-model-key-" + std::to_string(::getpid()));
        // The key reaches the server only through --model-api-key-file, never as a command-line
        // value.
        std::ofstream(s_keyFile) << ModelKey << "\n";
        startSuite({"--model-base-url", s_provider->baseUrl(), "--model-name", "fake-model",
                    "--model-timeout", "2", "--agent-max-rounds", "4", "--model-api-key-file",
                    s_keyFile.string()});
    }
    static void TearDownTestSuite()
    {
        // The shared server is stopped first, then the provider, then the key file is removed.
        SshServiceTest::TearDownTestSuite();
        s_provider.reset();
        std::filesystem::remove(s_keyFile);
    }
    // Distinct enough to search for; the tests check it never shows up in errors, history or the
    // server log.
    static constexpr const char *ModelKey = "sk-test-7f3a9c-never-shown";
    inline static std::unique_ptr<FakeChatProvider> s_provider;
    inline static std::filesystem::path s_keyFile;
};

// Formats one server-sent event: a data line holding the JSON, then a blank line.
std::string sseData(const nlohmann::json &chunk)
{
    return "data: " + chunk.dump() + "\n\n";
}

TEST_F(ProviderAgentTest, ToolCallsStreamAndResultsGoBackToTheModel)
{
    Operator user(*s_server, *s_sshd);
    // The three replies are used in order by the run's three model requests: a call to echo, a
    // call to uname with its arguments split into five parts, and a text answer in two deltas.
    s_provider->script({
        {200,
         FakeChatProvider::toolCallReply("call_a", "executeCommand", {{"command", "echo agent-$((6*7))"}})},
        {200, FakeChatProvider::toolCallReply("call_b", "executeCommand", {{"command", "uname -s"}}, 5)},
        {200, FakeChatProvider::textReply({"The host ", "runs **Linux**."})},
    });
    const std::string session = user.newSession();
    const auto events = user.ask(*s_server, session, "what system is this?");
    expectWellFormed(events);
    EXPECT_EQ(finalText(events), "The host runs **Linux**.");
    // Text is cumulative.
    const auto texts = eventsOf(events, "text");
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.back()["fullText"], "The host runs **Linux**.");
    EXPECT_EQ(texts.front()["fullText"], "The host ");

    // "$((…))" cannot be proven read-only: it waits for approval; uname ran.
    const auto asks = eventsOf(events, "user_action_required");
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(asks[0]["userActionRequired"]["command"], "echo agent-$((6*7))");
    const auto results = eventsOf(events, "tool_result");
    ASSERT_EQ(results.size(), 2u);
    // results[1] is uname's; two results means the echo call got a result too, the one asking for
    // approval.
    EXPECT_EQ(nlohmann::json::parse(results[1]["content"].get<std::string>())["output"], "Linux\n");

    // script() cleared earlier records, so these are exactly this run's three requests.
    const auto requests = s_provider->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0]["model"], "fake-model");
    EXPECT_EQ(requests[0]["stream"], true);
    std::set<std::string> tools;
    for (const auto &tool : requests[0]["tools"])
        tools.insert(tool["function"]["name"].get<std::string>());
    // Exactly three tools are offered to the model, no more.
    EXPECT_EQ(tools, (std::set<std::string> {"executeCommand", "readTerminal", "serverPreflight"}));
    // The last request ends with uname's result for call_b; the tool message two entries before it
    // is echo's result, which tells the model approval is needed.
    const auto &last = requests[2]["messages"];
    EXPECT_EQ(last[last.size() - 1]["role"], "tool");
    EXPECT_EQ(last[last.size() - 1]["tool_call_id"], "call_b");
    EXPECT_EQ(last[last.size() - 1]["content"], "Linux\n");
    EXPECT_EQ(last[last.size() - 3]["role"], "tool");
    EXPECT_NE(last[last.size() - 3]["content"].get<std::string>().find("approval"), std::string::npos);

    // The confirmation runs exactly the approved command, and the model hears its result.
    s_provider->script({{200, FakeChatProvider::textReply({"It printed agent-42."})}});
    const auto confirmed = user.ask(*s_server, session, confirmation("echo agent-$((6*7))"));
    ASSERT_EQ(eventsOf(confirmed, "tool_result").size(), 1u);
    EXPECT_EQ(
        nlohmann::json::parse(eventsOf(confirmed, "tool_result")[0]["content"].get<std::string>())["output"],
        "agent-42\n");
    const auto followUp = s_provider->requests().at(0)["messages"];
    EXPECT_EQ(followUp[followUp.size() - 1]["role"], "tool");
    EXPECT_EQ(followUp[followUp.size() - 1]["content"], "agent-42\n");
}

TEST_F(ProviderAgentTest, TerminalMirrorAndHostSurvey)
{
    Operator user(*s_server, *s_sshd);
    // Puts a prompt in the terminal that waits for input; the pause lets the shell print it before
    // the agent reads the screen.
    const nlohmann::json written =
        user.api()
            .post("/api/v1/ssh/terminal/write",
                  {{"sessionId", user.terminal()}, {"input", "printf 'Deploy now? [y/N] '; read answer\n"}},
                  user.token())
            .json();
    ASSERT_EQ(written["code"], "0000") << written;
    std::this_thread::sleep_for(1500ms);
    s_provider->script({
        {200, FakeChatProvider::toolCallReply("call_r", "readTerminal", {{"lines", 5}})},
        {200, FakeChatProvider::toolCallReply("call_p", "serverPreflight", nlohmann::json::object())},
        {200, FakeChatProvider::textReply({"ok"})},
    });
    const auto events = user.ask(*s_server, user.newSession(), "what is the terminal doing?");
    expectWellFormed(events);
    const auto asks = eventsOf(events, "user_action_required");
    ASSERT_EQ(asks.size(), 1u);
    // Reading a screen that waits for input raises a terminal_input card tied to the readTerminal
    // call.
    EXPECT_EQ(asks[0]["toolName"], "readTerminal");
    EXPECT_EQ(asks[0]["userActionRequired"]["mode"], "terminal_input");
    const auto results = eventsOf(events, "tool_result");
    ASSERT_EQ(results.size(), 2u);
    const auto screen = nlohmann::json::parse(results[0]["content"].get<std::string>());
    EXPECT_NE(screen["output"].get<std::string>().find("Deploy now? [y/N]"), std::string::npos) << screen;
    EXPECT_EQ(screen["userActionRequired"]["mode"], "terminal_input");
    // serverPreflight's output is a JSON document carried as a string inside the result's JSON,
    // hence two parses.
    const auto survey = nlohmann::json::parse(
        nlohmann::json::parse(results[1]["content"].get<std::string>())["output"].get<std::string>());
    for (const char *key : {"os", "kernel", "packageManager", "initSystem", "containerRuntime", "disks",
                            "memory", "listeningPorts"})
        EXPECT_TRUE(survey.contains(key)) << key << " " << survey;
    EXPECT_FALSE(survey["kernel"].get<std::string>().empty());
    EXPECT_GT(survey["memory"].value("memTotalMb", 0), 0) << survey;
    // The survey's listening ports must include the test sshd's own port.
    EXPECT_TRUE(std::any_of(survey["listeningPorts"].begin(), survey["listeningPorts"].end(),
                            [&](const nlohmann::json &port) { return port == s_sshd->port(); }))
        << survey;

    // The agent's look took nothing from the user's own reading of the terminal.
    const nlohmann::json read =
        user.api()
            .get("/api/v1/ssh/terminal/read?sessionId=" + urlEncode(user.terminal()), user.token())
            .json();
    EXPECT_NE(read.dump().find("Deploy now?"), std::string::npos) << read;
}

TEST_F(ProviderAgentTest, ProviderFailuresBecomeErrorEventsWithTheirCodes)
{
    Operator user(*s_server, *s_sshd);
    const std::string session = user.newSession();
    // Each case pairs one provider reply with the errorCode the run must end with.
    const struct
    {
        FakeChatProvider::Reply reply;
        const char *code;
    } cases[] = {
        {{401, {{0ms, R"({"error":{"message":"Incorrect API key"}})"}}}, "provider_auth_failed"},
        {{404, {{0ms, R"({"error":{"message":"model 'fake-model' not found"}})"}}}, "provider_not_found"},
        {{429, {{0ms, R"({"error":{"message":"slow down"}})"}}}, "provider_rate_limited"},
        {{400, {{0ms, R"({"error":{"message":"tools are not supported"}})"}}}, "provider_bad_request"},
        {{400, {{0ms, R"({"error":{"code":"content_filter","message":"blocked"}})"}}}, "provider_rejected"},
        // Slow: nothing for longer than the model time-out.
        {{200, {{3500ms, sseData({{"choices", {{{"delta", {{"content", "late"}}}}}}})}}}, "provider_timeout"},
        // Cut in the middle: some text, then the connection ends without a finish.
        {{200, {{0ms, sseData({{"choices", {{{"delta", {{"content", "Partial"}}}}}}})}}},
         "provider_interrupted"},
    };
    // Each case scripts a single reply, so each run makes one model request and gets exactly that
    // reply.
    for (const auto &c : cases) {
        s_provider->script({c.reply});
        RunStream stream(s_server->apiPort(), user.token(), user.request(session, "hi"));
        EXPECT_EQ(stream.status(), 200);
        const auto events = stream.readAll();
        const auto errors = eventsOf(events, "error");
        ASSERT_EQ(errors.size(), 1u) << c.code;
        EXPECT_EQ(errors[0]["errorCode"], c.code);
        EXPECT_EQ(errors[0]["runId"], events.front()["runId"]);
        // Checks the error text, and below the history and the log, for the key's value.
        EXPECT_EQ(errors[0]["content"].get<std::string>().find(ModelKey), std::string::npos);
    }
    // The key went to the provider, and nowhere else: not into an answer, the history or the log.
    EXPECT_EQ(s_provider->authorizations().at(0), std::string("Bearer ") + ModelKey);
    EXPECT_EQ(user.messages(session).dump().find(ModelKey), std::string::npos);
    EXPECT_EQ(s_server->log().find(ModelKey), std::string::npos);
}

TEST_F(ProviderAgentTest, CancelStopsTheRunAndItsCommand)
{
    Operator user(*s_server, *s_sshd);
    const std::string session = user.newSession();
    // An unusual duration lets pgrep find this command and nothing else.
    s_provider->script(
        {{200, FakeChatProvider::toolCallReply("call_s", "executeCommand", {{"command", "sleep 47"}})}});
    RunStream stream(s_server->apiPort(), user.token(), user.request(session, "wait a bit"));
    ASSERT_EQ(stream.status(), 200);
    // Waits for the tool_call event, then half a second, so the command has started on the host.
    ASSERT_TRUE(stream.readUntil([](const Event &e) { return e["event"] == "tool_call"; }));
    std::this_thread::sleep_for(500ms);
    // The bracket keeps the pattern from matching the pgrep line and its shell, whose command
    // lines hold "slee[p]" rather than "sleep".
    EXPECT_EQ(user.shell("pgrep -f 'slee[p] 47' >/dev/null && echo running"), "running\n");

    // A second run in the same conversation is refused while this one runs.
    const auto second = user.ask(*s_server, session, "another");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0]["errorCode"], "run_in_progress");

    const auto started = std::chrono::steady_clock::now();
    const nlohmann::json cancelled =
        user.api()
            .post("/api/v1/agent-runs/stream/cancel", {{"agentType", "ssh_ops"}, {"sessionId", session}},
                  user.token())
            .json();
    EXPECT_EQ(cancelled["data"], true);
    // Up to 20 seconds are allowed for the end, but the run must end within 10 seconds of the
    // cancel.
    stream.readAll(20s);
    EXPECT_TRUE(stream.ended());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    std::this_thread::sleep_for(3s); // TERM, then KILL two seconds later
    EXPECT_EQ(user.shell("pgrep -f 'slee[p] 47' >/dev/null || echo stopped"), "stopped\n");
}

TEST_F(ProviderAgentTest, ClosingTheStreamStopsTheCommand)
{
    Operator user(*s_server, *s_sshd);
    s_provider->script(
        {{200, FakeChatProvider::toolCallReply("call_t", "executeCommand", {{"command", "sleep 53"}})}});
    {
        // The stream lives only inside this block; destroying it closes the connection with the
        // run still going.
        RunStream stream(s_server->apiPort(), user.token(), user.request(user.newSession(), "wait"));
        ASSERT_EQ(stream.status(), 200);
        ASSERT_TRUE(stream.readUntil([](const Event &e) { return e["event"] == "tool_call"; }));
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(user.shell("pgrep -f 'slee[p] 53' >/dev/null && echo running"), "running\n");
    }
    // Four seconds give the service time to see the closed stream and to stop the command.
    std::this_thread::sleep_for(4s);
    EXPECT_EQ(user.shell("pgrep -f 'slee[p] 53' >/dev/null || echo stopped"), "stopped\n");
}

} // namespace
