// The agent calls' reading of the service's answers (agents, sessions, dates, the query they send) and their
// empty results when the service fails.
#include "agentapi/AgentApi.h"

#include "api/ApiClient.h"
#include "api/ServiceSession.h"
#include "support/FakeService.h"
#include "support/client/ClientHarness.h"

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;

namespace {

// Wraps data in the success envelope with code "0000". The data is spliced in as raw bytes, so the
// caller must pass valid JSON.
test::FakeService::Reply ok(const QByteArray &data)
{
    return {200, "{\"code\":\"0000\",\"info\":\"ok\",\"data\":" + data + "}"};
}

class AgentApiTest : public ::testing::Test
{
protected:
    test::FakeService service;
    test::ClientHarness harness {service.baseUrl(), QStringLiteral("http://127.0.0.1:1")};
    AgentApi api {*harness.api};
};

TEST_F(AgentApiTest, AnswersAreReadAsTheClientUsesThem)
{
    // The first agent is disabled and dropped. The second has no "enabled" field and is kept as
    // enabled, so one agent is read.
    service.on("GET", QStringLiteral("/api/v1/agents"),
               ok(R"([{"agentType":"general","displayName":"General","enabled":false},
                      {"agentType":"ssh_ops","displayName":"Ops"}])"));
    const QList<AgentInfo> agents = QCoro::waitFor(api.queryAgentList());
    ASSERT_EQ(agents.size(), 1);
    EXPECT_EQ(
        agents[0],
        (AgentInfo {QStringLiteral("ssh_ops"), QStringLiteral("Ops"), QStringLiteral("ssh_ops"), true}));

    // Reading s1 shows that its title comes back empty and that agentId falls back to agentType.
    // The ISO createdAt and the millisecond updatedAt are the same instant and read to the same
    // number. s2 keeps its own agentId, and its unreadable date becomes nullopt.
    service.on("GET", QStringLiteral("/api/v1/agent-sessions"),
               ok(R"([{"id":"s1","agentType":"ssh_ops","title":"新会话","messageCount":3,
                       "createdAt":"2026-01-02T03:04:05Z","updatedAt":1767323045000,"pinned":true},
                      {"id":"s2","agentId":"other","title":"Disk","createdAt":"not a date"}])"));
    const QList<ChatSessionSummary> sessions = QCoro::waitFor(api.queryChatSessions(QString(), 30));
    // With no agent type, the query carries only the limit. With a type, agentType is appended
    // after the limit.
    EXPECT_EQ(service.requests.last().query, QStringLiteral("limit=30"));
    ASSERT_EQ(sessions.size(), 2);
    EXPECT_EQ(sessions[0].title, QString());
    EXPECT_EQ(sessions[0].agentId, QStringLiteral("ssh_ops"));
    EXPECT_EQ(sessions[0].messageCount, 3);
    EXPECT_EQ(sessions[0].createdAt, 1767323045000);
    EXPECT_EQ(sessions[0].updatedAt, 1767323045000);
    EXPECT_TRUE(sessions[0].raw.value(QStringLiteral("pinned")).toBool());
    EXPECT_EQ(sessions[1].agentId, QStringLiteral("other"));
    EXPECT_EQ(sessions[1].createdAt, std::nullopt);
    QCoro::waitFor(api.queryChatSessions(QStringLiteral("ssh_ops"), 30));
    EXPECT_EQ(service.requests.last().query, QStringLiteral("limit=30&agentType=ssh_ops"));

    // The numeric id 7 is read as the string "7", and the role is lowercased. Each step's
    // outputJson string is parsed into an object; text that is not JSON gives an empty object.
    service.on("GET", QStringLiteral("/api/v1/agent-sessions/s1/messages"),
               ok(R"([{"id":7,"role":"Assistant","content":"hi","runId":"r1",
                       "steps":[{"id":1,"stepType":"react_event","stepIndex":2,"outputJson":"{\"event\":\"done\"}"},
                                {"id":2,"stepType":"react_event","stepIndex":3,"outputJson":"not json"}]}])"));
    const QList<HistoryMessage> messages =
        QCoro::waitFor(api.queryChatMessages(QStringLiteral("s1"), QStringLiteral("ssh_ops"), 300));
    EXPECT_EQ(service.requests.last().query, QStringLiteral("agentType=ssh_ops&limit=300"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].id, QStringLiteral("7"));
    EXPECT_EQ(messages[0].role, QStringLiteral("assistant"));
    ASSERT_EQ(messages[0].steps.size(), 2);
    EXPECT_EQ(messages[0].steps[0].outputJson.value(QStringLiteral("event")).toString(),
              QStringLiteral("done"));
    EXPECT_TRUE(messages[0].steps[1].outputJson.isEmpty());

    // A created session without an id counts as a failure and yields nullopt.
    service.on("POST", QStringLiteral("/api/v1/agent-sessions"), ok(R"({"title":"no id"})"));
    EXPECT_EQ(QCoro::waitFor(api.createSession(QStringLiteral("ssh_ops"))), std::nullopt);
    service.on("POST", QStringLiteral("/api/v1/agent-runs/stream/cancel"), ok("true"));
    EXPECT_TRUE(QCoro::waitFor(api.cancelRunStream(QStringLiteral("ssh_ops"), QStringLiteral("s1"))));
    // The cancel call sends the agent type and session id as a JSON body in this key order.
    EXPECT_EQ(service.requests.last().body, QByteArray(R"({"agentType":"ssh_ops","sessionId":"s1"})"));
}

// Round 0 runs with nothing scripted, so every call meets a 404. Its end scripts refusals, so
// round 1 gets HTTP 200 with code "5001" and non-empty data. Both rounds must give empty lists,
// nullopt or false.
TEST_F(AgentApiTest, FailuresGiveEmptyResults)
{
    // Nothing is scripted: every call meets a 404; then a refusal inside a successful envelope.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(QCoro::waitFor(api.queryAgentList()).isEmpty());
        EXPECT_EQ(QCoro::waitFor(api.createSession(QStringLiteral("ssh_ops"))), std::nullopt);
        EXPECT_TRUE(QCoro::waitFor(api.queryChatSessions(QStringLiteral("ssh_ops"))).isEmpty());
        EXPECT_EQ(QCoro::waitFor(api.queryChatSession(QStringLiteral("s1"))), std::nullopt);
        EXPECT_TRUE(
            QCoro::waitFor(api.queryChatMessages(QStringLiteral("s1"), QStringLiteral("ssh_ops"))).isEmpty());
        EXPECT_FALSE(QCoro::waitFor(api.cancelRunStream(QStringLiteral("ssh_ops"), QStringLiteral("s1"))));
        const test::FakeService::Reply refused {200,
                                                R"({"code":"5001","info":"refused","data":[{"id":"x"}]})"};
        for (const char *path : {"/api/v1/agents", "/api/v1/agent-sessions", "/api/v1/agent-sessions/s1",
                                 "/api/v1/agent-sessions/s1/messages"})
            service.on("GET", QString::fromLatin1(path), refused);
        service.on("POST", QStringLiteral("/api/v1/agent-sessions"), refused);
        service.on("POST", QStringLiteral("/api/v1/agent-runs/stream/cancel"), refused);
    }
}

} // namespace
