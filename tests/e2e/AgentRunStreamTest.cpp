// The assistant's service calls against the real brivane-server with its built-in engine and a real sshd:
// a question about the disk streams tool calls, their results, rounds and an answer, and the stored history
// of that run replays into the same steps.
#include "ServiceSuite.h"
#include "actions/ActionCardHandler.h"
#include "actions/RunTerminal.h"
#include "agentapi/AgentApi.h"
#include "api/ApiClient.h"
#include "api/ServiceSession.h"
#include "chat/ChatRunController.h"
#include "context/ChatContextStore.h"
#include "conversation/AgentStore.h"
#include "storage/MemoryKeyValueStorage.h"
#include "support/ServerProcess.h"
#include "support/client/ClientHarness.h"

#include <QFile>
#include <QJsonObject>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace brivane;
using namespace brivane::client;

namespace {

// Suite fixture: the server and sshd are started once for the suite, and each test gets its own
// client harness, agent API and freshly opened terminal session.
class AgentRunStreamE2E : public test::ServiceSuite
{
protected:
    static void SetUpTestSuite() { startService("agent-stream@example.com"); }

    void SetUp() override
    {
        // When the service could not start, SetUp returns before creating anything, and the
        // suite's serviceReady check decides what the test does.
        if (!serviceReady())
            return;
        // The harness talks to the server's API URL and to its web port on localhost, using the
        // token obtained when the suite started.
        harness = std::make_unique<test::ClientHarness>(
            QString::fromStdString(s_server->apiUrl()),
            QStringLiteral("http://127.0.0.1:%1").arg(s_server->webPort()));
        harness->session->setAccessToken(s_token);
        api = std::make_unique<AgentApi>(*harness->api);
        terminal = openTerminal();
        // An empty session id means openTerminal failed; the assertion stops the test here, before
        // any agent call.
        ASSERT_FALSE(terminal.isEmpty());
    }

    // Runs three requests in order: create the connection, connect with the sshd's private key,
    // then open a 120x30 terminal. Returns the new session id, which is empty if any step failed.
    // EXPECT is used so the function still returns a value; the caller's ASSERT catches the empty
    // id.
    QString openTerminal()
    {
        ApiClient &client = *harness->api;
        QJsonObject form {{QStringLiteral("connectionName"), QStringLiteral("disk host")},
                          {QStringLiteral("host"), QStringLiteral("127.0.0.1")},
                          {QStringLiteral("port"), s_sshd->port()},
                          {QStringLiteral("username"), QString::fromStdString(s_sshd->username())},
                          {QStringLiteral("authType"), 2},
                          {QStringLiteral("connectTimeout"), 10},
                          {QStringLiteral("keepaliveInterval"), 0}};
        const ApiEnvelope created =
            QCoro::waitFor(client.apiPost(QStringLiteral("/api/v1/ssh/create_connection"), form));
        const QString connectionId = created.data.toObject().value(QStringLiteral("connectionId")).toString();
        EXPECT_FALSE(connectionId.isEmpty()) << created.info.toStdString();
        const QJsonObject key {
            {QStringLiteral("authType"), 2},
            {QStringLiteral("privateKey"), QString::fromStdString(s_sshd->privateKeyText())}};
        // The connection id is passed in the third argument, apart from the key body.
        const ApiEnvelope connected = QCoro::waitFor(client.apiPost(
            QStringLiteral("/api/v1/ssh/connect"), key, {{QStringLiteral("connectionId"), connectionId}}));
        EXPECT_TRUE(connected.ok()) << connected.info.toStdString();
        const QJsonObject size {{QStringLiteral("connectionId"), connectionId},
                                {QStringLiteral("cols"), 120},
                                {QStringLiteral("rows"), 30}};
        const ApiEnvelope opened =
            QCoro::waitFor(client.apiPost(QStringLiteral("/api/v1/ssh/terminal/open"), size));
        EXPECT_TRUE(opened.ok()) << opened.info.toStdString();
        return opened.data.toObject().value(QStringLiteral("sessionId")).toString();
    }

    std::unique_ptr<test::ClientHarness> harness;
    std::unique_ptr<AgentApi> api;
    QString terminal;
};

TEST_F(AgentRunStreamE2E, ADiskQuestionStreamsStepsAndItsHistoryReplaysThem)
{
    const QList<AgentInfo> agents = QCoro::waitFor(api->queryAgentList());
    ASSERT_FALSE(agents.isEmpty());
    EXPECT_EQ(agents[0].agentId, QStringLiteral("ssh_ops"));
    const std::optional<QString> session = QCoro::waitFor(api->createSession(QStringLiteral("ssh_ops")));
    ASSERT_TRUE(session && !session->isEmpty());

    QList<RunStep> steps;
    QStringList texts;
    std::optional<QString> done;
    std::optional<QString> error;
    // Four callbacks: each streamed step goes through mergeSteps into one list, partial texts are
    // appended, and the final answer and any error are kept. The run is bound to the fixture's
    // terminal session and the en-US locale.
    api->streamAgentRun(
        QStringLiteral("ssh_ops"), *session, QStringLiteral("why is the disk full?"),
        {[&](const RunStep &step) { mergeSteps(steps, {step}); }, [&](const QString &text) { texts << text; },
         [&](const QString &text) { done = text; }, [&](const QString &message) { error = message; }},
        terminal, QStringLiteral("en-US"));
    // Waits up to 90 s for either the answer or an error.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done || error; }, 90000));
    ASSERT_FALSE(error) << error->toStdString();
    ASSERT_FALSE(done->isEmpty());
    // The last streamed text must equal the final answer.
    EXPECT_EQ(texts.last(), *done);

    QStringList types;
    for (const RunStep &step : steps)
        types << step.stepType;
    ASSERT_TRUE(types.contains(QStringLiteral("tool_call"))) << types.join(',').toStdString();
    EXPECT_TRUE(types.contains(QStringLiteral("thinking"))) << types.join(',').toStdString();
    EXPECT_EQ(types.last(), QStringLiteral("result"));
    EXPECT_EQ(steps.last().content, *done);
    // Every tool_call step must have run executeCommand, succeeded and produced a non-empty
    // result.
    for (const RunStep &step : steps) {
        if (step.stepType != QStringLiteral("tool_call"))
            continue;
        EXPECT_EQ(step.toolName, QStringLiteral("executeCommand"));
        EXPECT_EQ(step.status, QStringLiteral("success")) << step.content.value_or(QString()).toStdString();
        EXPECT_FALSE(step.toolResult.value_or(QString()).isEmpty());
    }

    const QList<ChatSessionSummary> listed =
        QCoro::waitFor(api->queryChatSessions(QStringLiteral("ssh_ops")));
    // The session is found by its id in the listing, with at least one message and an update time.
    const auto mine =
        std::find_if(listed.cbegin(), listed.cend(), [&](const auto &s) { return s.id == *session; });
    ASSERT_NE(mine, listed.cend());
    EXPECT_GT(mine->messageCount.value_or(0), 0);
    EXPECT_TRUE(mine->updatedAt.has_value());
    EXPECT_TRUE(QCoro::waitFor(api->queryChatSession(*session)).has_value());

    const QList<HistoryMessage> history =
        QCoro::waitFor(api->queryChatMessages(*session, QStringLiteral("ssh_ops"), 300));
    // Takes the first assistant message and collects the output of its react_event steps.
    // Replaying those must rebuild the same steps, index by index, as the live stream produced.
    const auto answer = std::find_if(history.cbegin(), history.cend(), [](const HistoryMessage &m) {
        return m.role == QStringLiteral("assistant");
    });
    ASSERT_NE(answer, history.cend());
    QList<QJsonObject> events;
    for (const HistoryStep &stored : answer->steps)
        if (stored.stepType == QStringLiteral("react_event"))
            events << stored.outputJson;
    const QList<RunStep> replayed = replayRunEvents(events);
    ASSERT_EQ(replayed.size(), steps.size());
    for (qsizetype i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(replayed[i].stepType, steps[i].stepType) << i;
        EXPECT_EQ(replayed[i].status, steps[i].status) << i;
        EXPECT_EQ(replayed[i].toolResult, steps[i].toolResult) << i;
    }

    // Nothing runs any more: the service says so, and nothing breaks.
    EXPECT_FALSE(QCoro::waitFor(api->cancelRunStream(QStringLiteral("ssh_ops"), *session)));
    // An unknown session gives an empty list rather than an error.
    EXPECT_TRUE(
        QCoro::waitFor(api->queryChatMessages(QStringLiteral("no-such-session"), QStringLiteral("ssh_ops")))
            .isEmpty());
}

TEST_F(AgentRunStreamE2E, AnApprovedDeletionReadsBackAfterARestart)
{
    // In-memory storage that is thrown away at the simulated restart below.
    MemoryKeyValueStorage storage;
    AgentStore agents(*api, storage);
    ChatContextStore context;
    // The controller gets no server facts, only the fixture's terminal session.
    ChatRunController controller(agents, *api, context,
                                 {[] { return std::optional<ServerFacts>(); },
                                  [&] { return std::optional(terminal); },
                                  [](const QString &) { return std::optional<ServerFacts>(); }});
    ApiClient &client = *harness->api;
    ActionCardHandler cards(
        agents,
        {[](RunStep step) -> QCoro::Task<std::optional<QString>> {
             std::optional<QString> own = step.terminalSessionId;
             co_return own;
         },
         [&client](QString session, QString input) { return writeToTerminal(client, session, input); },
         [&](const QString &text) { controller.sendFollowUp(text); }, [] {}, [](const QString &) {}});
    QCoro::waitFor(agents.fetchAgents());
    agents.createLocalDraftSession(QStringLiteral("ssh_ops"));
    const QString victim = QStringLiteral("/tmp/brivane-reload-%1.log").arg(::getpid());
    ASSERT_EQ(QCoro::waitFor(
                  writeToTerminal(client, terminal, QStringLiteral("touch ") + victim + QLatin1Char('\n'))),
              QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(victim); }, 10000));

    ASSERT_TRUE(QCoro::waitFor(controller.send(QStringLiteral("delete ") + victim)).started);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.busy(); }, 90000));
    std::optional<RunStep> pending;
    // The last card in the latest message whose resolution is still empty is the one waiting for
    // the user.
    for (const RunStep &step : agents.currentSession()->messages.last().steps)
        if (step.userActionRequired && step.userActionRequired->resolution.isEmpty())
            pending = step;
    ASSERT_TRUE(pending);
    EXPECT_FALSE(
        QCoro::waitFor(cards.handle(*pending, *pending->userActionRequired, QStringLiteral("continue")))
            .error);
    // Waits first for the follow-up run to start (within 2 s) and then for it to end, so an idle
    // state from before the follow-up cannot pass the check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.busy(); }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.busy(); }, 90000));
    EXPECT_FALSE(QFile::exists(victim));
    const QString session = *agents.state().currentSessionId;
    // The live state to compare against once everything is reloaded from the service.
    const QList<ChatMessage> live = agents.currentSession()->messages;

    // A restart: nothing kept on this machine; the service's history alone brings everything back.
    MemoryKeyValueStorage freshStorage;
    // Fresh storage with the same API: agents, then the session list, then that session's
    // messages, in this order, before currentSessionId is checked.
    AgentStore reopened(*api, freshStorage);
    QCoro::waitFor(reopened.fetchAgents());
    QCoro::waitFor(reopened.loadChatSessions());
    QCoro::waitFor(reopened.loadSessionMessages(session));
    ASSERT_EQ(reopened.state().currentSessionId, session);
    const QList<ChatMessage> &shown = reopened.currentSession()->messages;
    ASSERT_EQ(shown.size(), live.size());
    EXPECT_EQ(shown[0].content, QStringLiteral("delete ") + victim) << "without the server line";
    EXPECT_TRUE(shown[2].content.startsWith(QStringLiteral("Continue selected")))
        << shown[2].content.toStdString();
    ASSERT_EQ(shown[1].steps.size(), live[1].steps.size());
    const auto card = std::find_if(shown[1].steps.cbegin(), shown[1].steps.cend(),
                                   [](const RunStep &step) { return step.userActionRequired.has_value(); });
    ASSERT_NE(card, shown[1].steps.cend());
    EXPECT_EQ(card->userActionRequired->resolution, QStringLiteral("confirmed"));
    // The terminal session id must survive the round trip through the service's history.
    EXPECT_EQ(card->terminalSessionId, terminal) << "a reloaded card still knows where its run worked";
    EXPECT_FALSE(card->connectionId.value_or(QString()).isEmpty());
    // Bounded by the shorter of the two lists, so a length mismatch in the fourth message is not
    // checked here.
    for (qsizetype i = 0; i < live[3].steps.size() && i < shown[3].steps.size(); ++i)
        EXPECT_EQ(shown[3].steps[i].toolResult, live[3].steps[i].toolResult) << i;
}

} // namespace
