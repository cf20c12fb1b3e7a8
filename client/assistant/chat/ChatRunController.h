#pragma once

#include "agentapi/AgentApi.h"
#include "chat/ComposedMessage.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace brivane::client {

class AgentStore;
class ChatContextStore;
class SignOutReset;

// What the chat panel knows about the servers when it sends.
struct ChatTargets
{
    // The current connection when one is selected, else the first connected one.
    std::function<std::optional<ServerFacts>()> targetConnection;
    // The live terminal session of the target connection, else the one the workbench shows.
    std::function<std::optional<QString>()> targetTerminal;
    // The facts of a connection by id (for the conversation's bound terminal).
    std::function<std::optional<ServerFacts>(const QString &connectionId)> connection;
    // The connection a terminal session belongs to; without it, the run's server is taken for it.
    std::function<std::optional<QString>(const QString &terminalSessionId)> connectionOfTerminal;
};

// The assistant's send flow without its widgets: composes the message, moves a draft to a service session,
// binds the conversation to the run's terminal, runs the agent and writes what comes back into the
// conversation. One run at a time; follow-ups that arrive meanwhile wait in order.
class ChatRunController : public QObject
{
    Q_OBJECT
public:
    static constexpr int LOCAL_ABORT_DELAY_MS = 1500;

    struct Outcome
    {
        bool started = false;
        QString error; // why a send was abandoned, when there is something to say
    };

    // With a reset, a sign-out (the user's or an expired one) abandons the run and its waiting follow-ups.
    ChatRunController(AgentStore &store, AgentApi &api, ChatContextStore &context, ChatTargets targets,
                      SignOutReset *reset = nullptr, QObject *parent = nullptr);
    ~ChatRunController() override;

    // A run is in progress, or a send is under way.
    bool busy() const;
    bool running() const { return m_run.has_value(); }
    const QStringList &queuedFollowUps() const { return m_followUps; }

    QCoro::Task<Outcome> send(QString composerText, QList<InlineChip> chips = {},
                              QList<ImageAttachment> images = {});
    // An action card's message to the agent: sent on the next turn when idle, else after the runs before it.
    void sendFollowUp(const QString &text);
    void dropQueuedFollowUps();
    // Ends the run: nothing it reports changes the conversation any more, and the service is asked to stop.
    QCoro::Task<> stop();
    // The sign-in ended: the run and the waiting follow-ups are abandoned without asking the service.
    void abandon();

Q_SIGNALS:
    void busyChanged(bool busy);

private:
    struct Run
    {
        quint64 token = 0;
        QString sessionId;
        QString placeholderId;
        std::optional<QString> connectionId;
        std::optional<QString> terminalSessionId;
        QList<RunStep> steps;
        AgentApi::Cancel cancel;
    };

    std::optional<QString> targetTerminal() const;
    QString currentServerSession() const;
    void begin(const QString &agent, const QString &sessionId, const QString &text,
               const QList<InlineChip> &chips, const QList<ImageAttachment> &images);
    void startRun(const QString &agent, const QString &sessionId, const QString &sent, qint64 sentAt,
                  const std::optional<ServerFacts> &server, const std::optional<QString> &terminal);
    Run *activeRun(quint64 token);
    void finishRun(quint64 token);
    void setSending(bool sending);
    void scheduleFollowUp();
    qint64 now() const;

    AgentStore &m_store;
    AgentApi &m_api;
    ChatContextStore &m_context;
    ChatTargets m_targets;
    bool m_sending = false;
    std::optional<Run> m_run;
    quint64 m_nextToken = 0;
    QStringList m_followUps;
    bool m_followUpScheduled = false;
    qint64 m_lastMessageAt = 0;
    std::function<void()> m_leaveReset;
};

} // namespace brivane::client
