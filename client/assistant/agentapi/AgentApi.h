#pragma once

#include "agentapi/RunStreamReader.h"
#include "model/AssistantTypes.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace brivane::client {

class ApiClient;

// The service's agent calls. None throws: a failure writes "[agentApi] <call> failed: <info>" to the
// console and gives the empty result (empty list, none, false). The calls are virtual so that the stores'
// tests can decide when an answer arrives.
class AgentApi
{
public:
    using Cancel = std::function<void()>;

    explicit AgentApi(ApiClient &api, int streamIdleLimitMs = RunStreamReader::DEFAULT_IDLE_LIMIT_MS)
        : m_api(api), m_streamIdleLimitMs(streamIdleLimitMs)
    {
    }
    virtual ~AgentApi() = default;

    // The enabled agents.
    virtual QCoro::Task<QList<AgentInfo>> queryAgentList();
    // The new session's id.
    virtual QCoro::Task<std::optional<QString>> createSession(QString agentType);
    // An empty agent type asks for the sessions of every agent.
    virtual QCoro::Task<QList<ChatSessionSummary>> queryChatSessions(QString agentType, int limit = 30);
    virtual QCoro::Task<std::optional<ChatSessionSummary>> queryChatSession(QString sessionId);
    virtual QCoro::Task<QList<HistoryMessage>> queryChatMessages(QString sessionId, QString agentType,
                                                                 int limit = 100);
    // Asks the service to stop the session's run; the local stream is ended by its own cancel.
    virtual QCoro::Task<bool> cancelRunStream(QString agentType, QString sessionId);

    // Starts one run and returns at once; the returned operation silences and aborts it. An empty
    // language means the interface language.
    virtual Cancel streamAgentRun(const QString &agentType, const QString &sessionId, const QString &message,
                                  RunCallbacks callbacks,
                                  const std::optional<QString> &terminalSessionId = {},
                                  const QString &language = {});

    ApiClient &api() { return m_api; }

private:
    ApiClient &m_api;
    int m_streamIdleLimitMs;
};

} // namespace brivane::client
