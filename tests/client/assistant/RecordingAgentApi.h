/*
 * A fake AgentApi that lets a test play the agent's side. It always offers one "ssh_ops" agent and
 * numbers new sessions "srv-1", "srv-2" and so on. Session lists and stored histories are served
 * from the public fields that a case fills in, and each cancel request is recorded without
 * reaching a service. Each streamed run is appended to `runs` and is never answered on its own. A
 * case then calls that run's stored callbacks to send text, steps, an end or an error, and it
 * reads the shared `cancelled` flag to see whether the controller aborted the run locally.
 */
#pragma once

#include "agentapi/AgentApi.h"
#include "chat/ChatRunController.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace brivane::client::fakes {

// Keeps each run's callbacks so that a case decides what the agent says and when; the session list and
// the stored histories come from what the case fills in.
class RecordingAgentApi : public AgentApi
{
public:
    using AgentApi::AgentApi;

    // `cancelled` sits behind a shared pointer because appending to `runs` can move the elements.
    // The Cancel closure holds its own copy of the pointer, not an address inside the list.
    struct Started
    {
        QString session;
        QString message;
        std::optional<QString> terminal;
        RunCallbacks callbacks;
        std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
    };
    QList<Started> runs;
    QStringList cancelRequests;
    QList<ChatSessionSummary> listed;
    QHash<QString, QList<HistoryMessage>> history;
    // Both counts the sessions created and numbers their ids.
    int sessions = 0;

    QCoro::Task<QList<AgentInfo>> queryAgentList() override
    {
        QList<AgentInfo> agents {
            {QStringLiteral("ssh_ops"), QStringLiteral("Ops"), QStringLiteral("ssh_ops"), true}};
        co_return agents;
    }
    QCoro::Task<std::optional<QString>> createSession(QString) override
    {
        // The counter is raised first, so the first id is "srv-1".
        std::optional<QString> id = QStringLiteral("srv-") + QString::number(++sessions);
        co_return id;
    }
    QCoro::Task<QList<ChatSessionSummary>> queryChatSessions(QString, int) override
    {
        QList<ChatSessionSummary> answer = listed;
        co_return answer;
    }
    QCoro::Task<std::optional<ChatSessionSummary>> queryChatSession(QString sessionId) override
    {
        std::optional<ChatSessionSummary> found;
        // When ids repeat, the last matching summary wins.
        for (const ChatSessionSummary &s : std::as_const(listed)) {
            if (s.id == sessionId)
                found = s;
        }
        co_return found;
    }
    QCoro::Task<QList<HistoryMessage>> queryChatMessages(QString sessionId, QString, int) override
    {
        // An unknown session yields an empty history.
        QList<HistoryMessage> answer = history.value(sessionId);
        co_return answer;
    }
    QCoro::Task<bool> cancelRunStream(QString, QString sessionId) override
    {
        // Records only the session id and always reports success.
        cancelRequests << sessionId;
        co_return true;
    }
    Cancel streamAgentRun(const QString &, const QString &sessionId, const QString &message,
                          RunCallbacks callbacks, const std::optional<QString> &terminal,
                          const QString &) override
    {
        // Stores the session, message, terminal and callbacks. The agent name and the last
        // argument are ignored.
        runs.append({sessionId, message, terminal, std::move(callbacks)});
        return [flag = runs.last().cancelled] { *flag = true; };
    }
};

// A connected server the cases target.
inline const ServerFacts kWeb {QStringLiteral("conn-web"), QStringLiteral("web"),
                        QStringLiteral("10.0.0.5"), 2222,
                        QStringLiteral("me"),       true};

} // namespace brivane::client::fakes
