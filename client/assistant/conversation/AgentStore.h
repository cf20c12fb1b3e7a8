#pragma once

#include "conversation/ActionAnswers.h"
#include "model/AssistantTypes.h"

#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace brivane::client {

class AgentApi;
class KeyValueStorage;
class SignOutReset;

// The assistant's conversations: the agents, the sessions with their messages and steps, the composer's
// text and whether a run is in progress. Every change replaces the state at once and emits changed().
class AgentStore : public QObject
{
    Q_OBJECT
public:
    static constexpr int SESSION_LIST_LIMIT = 30;
    static constexpr int HISTORY_LIMIT = 300;
    static inline const QString CREATE_SESSION_FAILED = QStringLiteral("创建会话失败");
    static inline const QString PREFERRED_AGENT = QStringLiteral("ssh_ops");

    struct State
    {
        std::optional<QString> currentSessionId;
        QList<ChatSession> sessions; // in the order they were added
        QString inputText;
        bool isLoading = false;
        QList<AgentInfo> agents;
        std::optional<QString> currentAgentId;
    };
    using Clock = std::function<qint64()>;

    // With a reset, every sign-out empties the conversations (the agent list and stored answers stay).
    AgentStore(AgentApi &api, KeyValueStorage &storage, SignOutReset *reset = nullptr,
               QObject *parent = nullptr);
    ~AgentStore() override;

    const State &state() const { return m_state; }
    const ChatSession *session(const QString &id) const;
    const ChatSession *currentSession() const;

    QCoro::Task<> fetchAgents();
    struct Created
    {
        QString sessionId;
        QString error; // CREATE_SESSION_FAILED when the service gave no session
        bool ok() const { return error.isEmpty(); }
    };
    // The new service session, made current.
    QCoro::Task<Created> createServerSession(QString agentType);
    QString createLocalDraftSession(const QString &agentType);
    QString newConversation(const QString &agentType) { return createLocalDraftSession(agentType); }
    QCoro::Task<> loadChatSessions();
    // Makes the session current and replaces its messages by its stored history. When a later load or a
    // pick of another conversation started meanwhile, the answer still fills its own session but does not
    // take the current conversation back.
    QCoro::Task<> loadSessionMessages(QString sessionId);
    void setCurrentSession(const std::optional<QString> &sessionId);
    void addMessage(const QString &sessionId, const ChatMessage &message);
    void updateMessage(const QString &sessionId, const QString &messageId, const QString &text);
    void updateMessageSteps(const QString &sessionId, const QString &messageId, const QList<RunStep> &steps);
    // Records the user's answer to an action. With `identity`, the answer settles that step and the ones
    // with exactly the same command; without it, the steps with exactly that command (every unresolved one
    // for an empty command), else the last unresolved action.
    void resolveUserAction(const QString &sessionId, const QString &command, const QString &resolution,
                           const std::optional<StepIdentity> &identity = std::nullopt);
    // Drops a conversation and the answers kept for it.
    void removeSession(const QString &sessionId);
    void setInputText(const QString &text);
    void setLoading(bool loading);
    void reset();

    void setClock(Clock clock) { m_clock = std::move(clock); }

Q_SIGNALS:
    void changed();

private:
    void applyAgents(const QList<AgentInfo> &agents);
    Created addServerSession(const QString &agentType, const std::optional<QString> &id);
    std::optional<QString> listingAgent() const;
    // The session to load next, when the list gave any.
    std::optional<QString> mergeSessionList(QList<ChatSessionSummary> listed);
    void applySessionSummary(const QString &sessionId, const ChatSessionSummary &found, quint64 generation);
    QString historyAgent(const QString &sessionId) const;
    void applyHistory(const QString &sessionId, const QList<HistoryMessage> &history, quint64 generation);
    QString newSessionName() const;
    void commit(State state);

    AgentApi &m_api;
    StoredActionAnswers m_answers;
    State m_state;
    Clock m_clock;
    std::function<void()> m_leaveReset;
    // Bumped by every change of the current conversation; a history load only makes its session current
    // when nothing changed it since the load began.
    quint64 m_currentGeneration = 0;
};

} // namespace brivane::client
