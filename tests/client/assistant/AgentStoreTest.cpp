// The conversation store over a scripted agent service: choosing the agent, drafts, the session list,
// overlapping history loads, duplicates, step updates, answers to actions and the sign-out reset.
#include "conversation/AgentStore.h"

#include "agentapi/AgentApi.h"
#include "api/ApiClient.h"
#include "api/SignOutReset.h"
#include "storage/MemoryKeyValueStorage.h"
#include "support/client/ClientHarness.h"

#include <QJsonDocument>
#include <QTest>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;
using namespace std::chrono_literals;

namespace {

// Answers from lists the case fills; a session's messages may arrive late.
class ScriptedAgentApi : public AgentApi
{
public:
    using AgentApi::AgentApi;

    // Each override appends a readable line to calls, so tests can check which requests were made
    // and in what order.
    QList<AgentInfo> agents;
    QHash<QString, QList<ChatSessionSummary>> sessionsByAgent; // "" = every agent
    QHash<QString, QList<HistoryMessage>> history;
    // Per-session delay before the history answer. A missing entry or 0 answers at once.
    QHash<QString, int> historyDelayMs;
    QStringList calls;
    // Counter for created ids: the first call returns "srv-1", the next "srv-2".
    int nextSession = 1;

    QCoro::Task<QList<AgentInfo>> queryAgentList() override
    {
        calls << QStringLiteral("agents");
        QList<AgentInfo> answer = agents; // the task moves what it returns
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> createSession(QString agentType) override
    {
        calls << QStringLiteral("create ") + agentType;
        // The agent type "broken" stands for a service that refuses to create a session.
        if (agentType == QStringLiteral("broken"))
            co_return std::nullopt;
        co_return QStringLiteral("srv-") + QString::number(nextSession++);
    }
    QCoro::Task<QList<ChatSessionSummary>> queryChatSessions(QString agentType, int limit) override
    {
        calls << QStringLiteral("sessions '%1' %2").arg(agentType).arg(limit);
        // value() gives an empty list for an agent with no script. Sessions are keyed by the exact
        // agentType string, and "" is a key of its own.
        QList<ChatSessionSummary> answer = sessionsByAgent.value(agentType);
        co_return answer;
    }
    // Searches every agent's list for the id and returns nullopt when none matches.
    QCoro::Task<std::optional<ChatSessionSummary>> queryChatSession(QString sessionId) override
    {
        calls << QStringLiteral("session ") + sessionId;
        for (const auto &list : std::as_const(sessionsByAgent))
            for (const ChatSessionSummary &s : list)
                if (s.id == sessionId) {
                    ChatSessionSummary answer = s;
                    co_return answer;
                }
        co_return std::nullopt;
    }
    QCoro::Task<QList<HistoryMessage>> queryChatMessages(QString sessionId, QString agentType,
                                                         int limit) override
    {
        calls << QStringLiteral("messages %1 %2 %3").arg(sessionId, agentType).arg(limit);
        // The answer is copied before the delay, so it reflects the history at call time even if a
        // test changes it meanwhile.
        const QList<HistoryMessage> answer = history.value(sessionId);
        if (const int delay = historyDelayMs.value(sessionId))
            co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
        co_return answer;
    }
};

// Sets agentId and agentType to the same value, which is what the store matches conversations
// against.
ChatSessionSummary summary(const QString &id, const QString &agent, const QString &title, qint64 count)
{
    ChatSessionSummary s;
    s.id = id;
    s.agentId = agent;
    s.agentType = agent;
    s.title = title;
    s.messageCount = count;
    return s;
}

HistoryMessage said(const QString &id, const QString &role, const QString &content)
{
    HistoryMessage m;
    m.id = id;
    m.role = role;
    m.content = content;
    return m;
}

// Builds a pending approval step in run-1. toolCallId is set only when given, so callers can build
// steps that must be matched by command alone.
RunStep actionStep(int index, const QString &command, const QString &callId = {})
{
    RunStep step;
    step.stepType = QStringLiteral("tool_call");
    step.stepIndex = index;
    if (!callId.isEmpty())
        step.toolCallId = callId;
    step.runId = QStringLiteral("run-1");
    step.status = QStringLiteral("in_progress");
    ActionRequest request;
    request.mode = QStringLiteral("approval");
    request.command = command;
    step.userActionRequired = request;
    return step;
}

ChatMessage chat(const QString &id, const QString &role, const QString &content, qint64 at,
                 QList<RunStep> steps = {})
{
    return ChatMessage {id, role, content, at, {}, steps};
}

class AgentStoreTest : public ::testing::Test
{
protected:
    // Two enabled agents, general and ssh_ops, and a fake clock the cases can move forward.
    void SetUp() override
    {
        api.agents = {{QStringLiteral("general"), QStringLiteral("General"), QStringLiteral("general"), true},
                      {QStringLiteral("ssh_ops"), QStringLiteral("Ops"), QStringLiteral("ssh_ops"), true}};
        store.setClock([this] { return now; });
    }

    QString resolutionOf(const QString &session, int message, int step) const
    {
        return store.session(session)->messages[message].steps[step].userActionRequired->resolution;
    }

    test::ClientHarness harness {QStringLiteral("http://127.0.0.1:1"), QStringLiteral("http://127.0.0.1:2")};
    ScriptedAgentApi api {*harness.api};
    MemoryKeyValueStorage storage;
    // Registered with the harness's sign-out reset, so running that reset clears this store.
    AgentStore store {api, storage, &harness.api->signOutReset()};
    qint64 now = 1'000'000;
};

TEST_F(AgentStoreTest, TheOpsAgentIsPreferredAndAKeptAgentStays)
{
    // When both agents exist, ssh_ops is chosen over general.
    QCoro::waitFor(store.fetchAgents());
    EXPECT_EQ(store.state().currentAgentId, QStringLiteral("ssh_ops"));

    api.agents.removeLast();
    QCoro::waitFor(store.fetchAgents());
    EXPECT_EQ(store.state().currentAgentId, QStringLiteral("general"));

    // A conversation of the kept agent stays current; one of a vanished agent does not.
    store.createLocalDraftSession(QStringLiteral("general"));
    QCoro::waitFor(store.fetchAgents());
    EXPECT_TRUE(store.state().currentSessionId.has_value());
    api.agents = {{QStringLiteral("ssh_ops"), QStringLiteral("Ops"), QStringLiteral("ssh_ops"), true}};
    QCoro::waitFor(store.fetchAgents());
    EXPECT_EQ(store.state().currentAgentId, QStringLiteral("ssh_ops"));
    EXPECT_FALSE(store.state().currentSessionId.has_value());
}

TEST_F(AgentStoreTest, DraftsAreReusedAndOnlyOneEmptyOneIsKept)
{
    const QString first = store.createLocalDraftSession(QStringLiteral("a"));
    // The clock moves, yet newConversation returns the same empty draft instead of making a second
    // one.
    ++now;
    EXPECT_EQ(store.newConversation(QStringLiteral("a")), first);
    EXPECT_TRUE(first.startsWith(QStringLiteral("local_draft_")));
    // A draft for another agent replaces the empty draft of "a". Its id no longer resolves, so at
    // most one empty draft exists.
    const QString other = store.createLocalDraftSession(QStringLiteral("b"));
    EXPECT_NE(other, first);
    EXPECT_EQ(store.session(first), nullptr);
    EXPECT_EQ(store.currentSession()->id, other);
    EXPECT_EQ(store.currentSession()->name, QStringLiteral("会话 1"));

    // A server session becomes current and takes the next default name. The refused "broken" agent
    // returns an error and leaves the current conversation as it was.
    const AgentStore::Created created = QCoro::waitFor(store.createServerSession(QStringLiteral("ssh_ops")));
    ASSERT_TRUE(created.ok());
    EXPECT_EQ(store.state().currentSessionId, created.sessionId);
    EXPECT_EQ(store.currentSession()->name, QStringLiteral("会话 2"));
    const AgentStore::Created refused = QCoro::waitFor(store.createServerSession(QStringLiteral("broken")));
    EXPECT_EQ(refused.error, QStringLiteral("创建会话失败"));
    EXPECT_EQ(store.state().currentSessionId, created.sessionId);
}

TEST_F(AgentStoreTest, TheSessionListMergesAndItsCurrentSessionLoads)
{
    // s3 has no messages and is left out of the list, so two sessions remain. s1 has no title and
    // gets the first default name.
    api.sessionsByAgent.insert(
        QString(),
        {summary(QStringLiteral("s1"), QStringLiteral("ssh_ops"), QString(), 2),
         summary(QStringLiteral("s2"), QStringLiteral("ssh_ops"), QStringLiteral("Disk"), 4),
         summary(QStringLiteral("s3"), QStringLiteral("ssh_ops"), QStringLiteral("Empty"), 0)});
    api.history.insert(QStringLiteral("s1"),
                       {said(QStringLiteral("1"), QStringLiteral("user"), QStringLiteral("hello"))});
    QCoro::waitFor(store.loadChatSessions());

    // The order of calls is fixed: agents first, then the current agent's sessions, then the
    // unfiltered list with "" as the type, each with a limit of 30.
    EXPECT_EQ(api.calls.mid(0, 3),
              (QStringList {QStringLiteral("agents"), QStringLiteral("sessions 'ssh_ops' 30"),
                            QStringLiteral("sessions '' 30")}));
    ASSERT_EQ(store.state().sessions.size(), 2);
    EXPECT_EQ(store.state().sessions[0].name, QStringLiteral("会话 1"));
    EXPECT_EQ(store.state().sessions[1].name, QStringLiteral("Disk"));
    // The first listed session becomes current, and its history loads with a limit of 300. History
    // message ids are stored with a "history_" prefix.
    EXPECT_EQ(store.state().currentSessionId, QStringLiteral("s1"));
    EXPECT_EQ(api.calls.last(), QStringLiteral("messages s1 ssh_ops 300"));
    ASSERT_EQ(store.currentSession()->messages.size(), 1);
    EXPECT_EQ(store.currentSession()->messages[0].id, QStringLiteral("history_1"));

    // A failed (empty) history keeps what is held.
    api.history.remove(QStringLiteral("s1"));
    // With no scripted history, the reply is empty, and the message already held is kept instead
    // of being cleared.
    QCoro::waitFor(store.loadSessionMessages(QStringLiteral("s1")));
    EXPECT_EQ(store.currentSession()->messages.size(), 1);
}

TEST_F(AgentStoreTest, AnEarlierSlowLoadDoesNotTakeTheConversationBack)
{
    api.sessionsByAgent.insert(
        QStringLiteral("ssh_ops"),
        {summary(QStringLiteral("slow"), QStringLiteral("ssh_ops"), QStringLiteral("Slow"), 1),
         summary(QStringLiteral("fast"), QStringLiteral("ssh_ops"), QStringLiteral("Fast"), 1)});
    api.history.insert(QStringLiteral("slow"),
                       {said(QStringLiteral("1"), QStringLiteral("user"), QStringLiteral("slow question"))});
    api.history.insert(QStringLiteral("fast"),
                       {said(QStringLiteral("2"), QStringLiteral("user"), QStringLiteral("fast question"))});
    // The slow history answers 150 later, so the later "fast" load finishes first.
    api.historyDelayMs.insert(QStringLiteral("slow"), 150);

    // Both loads start before either is awaited. The one requested last stays current even though
    // the earlier one finishes after it.
    auto slow = store.loadSessionMessages(QStringLiteral("slow"));
    auto fast = store.loadSessionMessages(QStringLiteral("fast"));
    QCoro::waitFor(std::move(fast));
    EXPECT_EQ(store.state().currentSessionId, QStringLiteral("fast"));
    QCoro::waitFor(std::move(slow));
    EXPECT_EQ(store.state().currentSessionId, QStringLiteral("fast"));
    ASSERT_NE(store.session(QStringLiteral("slow")), nullptr);
    EXPECT_EQ(store.session(QStringLiteral("slow"))->messages.size(), 1)
        << "the late answer still fills its own conversation";

    // A new conversation started while a load is under way stays current too.
    auto again = store.loadSessionMessages(QStringLiteral("slow"));
    // A draft created while the load is still running stays current when that load finishes.
    const QString draft = store.newConversation(QStringLiteral("ssh_ops"));
    QCoro::waitFor(std::move(again));
    EXPECT_EQ(store.state().currentSessionId, draft);
}

TEST_F(AgentStoreTest, DuplicatesAreSuppressed)
{
    const QString id = store.createLocalDraftSession(QStringLiteral("ssh_ops"));
    const QString longText = QStringLiteral("The disk is full because of old logs.");
    struct Case
    {
        ChatMessage message;
        bool added;
    };
    // The rules, traced case by case: a repeated id (m1) is rejected whatever its role or text.
    // Long text that matches once markup is removed (m2) is rejected whatever its time. "OK" at 0
    // is added (m3); at 120'000 it is rejected (m4); at 120'001 it is added (m5), more than
    // 120'000 after m3. Short user messages (m6, m7) and empty assistant messages (m8, m9) are
    // each added even when repeated.
    const QList<Case> cases = {
        {chat(QStringLiteral("m1"), QStringLiteral("assistant"), longText, 0), true},
        {chat(QStringLiteral("m1"), QStringLiteral("user"), QStringLiteral("other"), 0), false},
        {chat(QStringLiteral("m2"), QStringLiteral("assistant"),
              QStringLiteral("<p>") + longText + QStringLiteral("</p>"), 999'999'999),
         false},
        {chat(QStringLiteral("m3"), QStringLiteral("assistant"), QStringLiteral("OK"), 0), true},
        {chat(QStringLiteral("m4"), QStringLiteral("assistant"), QStringLiteral("OK"), 120'000), false},
        {chat(QStringLiteral("m5"), QStringLiteral("assistant"), QStringLiteral("OK"), 120'001), true},
        {chat(QStringLiteral("m6"), QStringLiteral("user"), QStringLiteral("OK"), 0), true},
        {chat(QStringLiteral("m7"), QStringLiteral("user"), QStringLiteral("OK"), 0), true},
        {chat(QStringLiteral("m8"), QStringLiteral("assistant"), QString(), 0), true},
        {chat(QStringLiteral("m9"), QStringLiteral("assistant"), QString(), 0), true},
    };
    for (const Case &c : cases) {
        const qsizetype before = store.session(id)->messages.size();
        store.addMessage(id, c.message);
        EXPECT_EQ(store.session(id)->messages.size(), before + (c.added ? 1 : 0)) << qPrintable(c.message.id);
    }
}

TEST_F(AgentStoreTest, AnswersMatchTheirActionAndSurviveUpdatesAndReloads)
{
    const QString id = QCoro::waitFor(store.createServerSession(QStringLiteral("ssh_ops"))).sessionId;
    store.addMessage(id,
                     chat(QStringLiteral("a1"), QStringLiteral("assistant"), QString(), 0,
                          {actionStep(1, QStringLiteral("ls"), QStringLiteral("c1")),
                           actionStep(2, QStringLiteral("rm -rf /srv/cache; ls"), QStringLiteral("c2")),
                           actionStep(3, QStringLiteral("ls"), QStringLiteral("c3"))}));
    // Answering by command matches only steps whose command equals "ls" exactly. Steps 0 and 2
    // match; step 1 only contains "ls" and stays open.
    store.resolveUserAction(id, QStringLiteral("ls"), QStringLiteral("confirmed"));
    EXPECT_EQ(resolutionOf(id, 0, 0), QStringLiteral("confirmed"));
    EXPECT_EQ(resolutionOf(id, 0, 1), QString()) << "containing the command is not the same action";
    EXPECT_EQ(resolutionOf(id, 0, 2), QStringLiteral("confirmed"));

    // By identity: only that step, even without a command.
    store.addMessage(id,
                     chat(QStringLiteral("a2"), QStringLiteral("assistant"), QStringLiteral("more"), 0,
                          {actionStep(1, QString(), QStringLiteral("c9")),
                           actionStep(2, QString(), QStringLiteral("c10"))}));
    // With a run and tool-call identity, only step c10 is answered, even though neither of the new
    // steps has a command.
    store.resolveUserAction(id, QString(), QStringLiteral("stdin_sent"),
                            StepIdentity {QStringLiteral("run-1"), QStringLiteral("c10")});
    EXPECT_EQ(resolutionOf(id, 1, 0), QString());
    EXPECT_EQ(resolutionOf(id, 1, 1), QStringLiteral("stdin_sent"));

    // A later stream update of an answered step keeps the answer.
    RunStep update = actionStep(3, QStringLiteral("ls"), QStringLiteral("c3"));
    update.toolResult = QStringLiteral("done");
    // The update replaces all three steps. The new step 3 has a tool result and no answer of its
    // own, yet it keeps "confirmed", and its status becomes success.
    store.updateMessageSteps(
        id, QStringLiteral("a1"),
        {store.session(id)->messages[0].steps[0], store.session(id)->messages[0].steps[1], update});
    EXPECT_EQ(resolutionOf(id, 0, 2), QStringLiteral("confirmed"));
    EXPECT_EQ(store.session(id)->messages[0].steps[2].toolResult, QStringLiteral("done"));
    EXPECT_EQ(store.session(id)->messages[0].steps[2].status, QStringLiteral("success"));

    // Without identity, an empty command answers every action left.
    store.resolveUserAction(id, QString(), QStringLiteral("canceled"));
    EXPECT_EQ(resolutionOf(id, 0, 1), QStringLiteral("canceled"));
    EXPECT_EQ(resolutionOf(id, 1, 0), QStringLiteral("canceled"));

    // Kept for the conversation: a reload from the service shows them again; removing it forgets them.
    HistoryMessage stored =
        said(QStringLiteral("9"), QStringLiteral("assistant"), QStringLiteral("Approve?"));
    stored.runId = QStringLiteral("run-1");
    const QJsonObject ask {{QStringLiteral("event"), QStringLiteral("user_action_required")},
                           {QStringLiteral("toolCallId"), QStringLiteral("c10")},
                           {QStringLiteral("userActionRequired"),
                            QJsonObject {{QStringLiteral("mode"), QStringLiteral("terminal_input")}}}};
    const QJsonObject ls {{QStringLiteral("event"), QStringLiteral("user_action_required")},
                          {QStringLiteral("toolCallId"), QStringLiteral("c77")},
                          {QStringLiteral("userActionRequired"),
                           QJsonObject {{QStringLiteral("mode"), QStringLiteral("approval")},
                                        {QStringLiteral("command"), QStringLiteral("ls")}}}};
    stored.steps = {{1, QStringLiteral("react_event"), 1, ask}, {2, QStringLiteral("react_event"), 2, ls}};
    // The conversation is reloaded from the scripted history, which replaces the messages held so
    // far.
    api.history.insert(id, {stored});
    QCoro::waitFor(store.loadSessionMessages(id));
    ASSERT_EQ(store.session(id)->messages.size(), 1);
    EXPECT_EQ(resolutionOf(id, 0, 0), QStringLiteral("stdin_sent"));
    EXPECT_EQ(resolutionOf(id, 0, 1), QStringLiteral("confirmed"));

    store.removeSession(id);
    EXPECT_EQ(store.session(id), nullptr);
    // Saved answers live as JSON under STORAGE_KEY, keyed by conversation id. Removing the
    // conversation deletes its key.
    const QJsonObject kept =
        QJsonDocument::fromJson(storage.get(StoredActionAnswers::STORAGE_KEY)->toUtf8()).object();
    EXPECT_FALSE(kept.contains(id));
}

TEST_F(AgentStoreTest, SignOutEmptiesTheConversationsButKeepsTheAgents)
{
    QCoro::waitFor(store.fetchAgents());
    const QString id = store.createLocalDraftSession(QStringLiteral("ssh_ops"));
    store.addMessage(id, chat(QStringLiteral("m1"), QStringLiteral("user"), QStringLiteral("hi"), 0));
    store.setInputText(QStringLiteral("draft"));
    store.setLoading(true);
    // The reset clears conversations, the current id, the typed input and the loading flag. The
    // agent list is left, so both agents remain.
    harness.api->signOutReset().run(SignOutReset::Cause::EXPIRED);
    EXPECT_TRUE(store.state().sessions.isEmpty());
    EXPECT_FALSE(store.state().currentSessionId.has_value());
    EXPECT_EQ(store.state().inputText, QString());
    EXPECT_FALSE(store.state().isLoading);
    EXPECT_EQ(store.state().agents.size(), 2);
}

} // namespace
