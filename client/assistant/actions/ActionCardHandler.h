#pragma once

#include "model/AssistantTypes.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace brivane::client {

class AgentStore;

// What an action card's buttons do: write to the terminal the run worked in, record the user's answer in
// the conversation, and tell the agent through a follow-up message.
class ActionCardHandler : public QObject
{
    Q_OBJECT
public:
    struct Operations
    {
        // The terminal session to write to for the step's run (its connection's live terminal, opened if
        // needed); none when there is no such terminal.
        std::function<QCoro::Task<std::optional<QString>>(RunStep step)> terminalFor;
        // Writes text into a terminal session; the error text when it did not arrive.
        std::function<QCoro::Task<QString>(QString terminalSessionId, QString input)> writeTerminal;
        // Sends a follow-up message (it waits its turn while a run is in progress).
        std::function<void(const QString &text)> sendFollowUp;
        // Forgets the follow-ups still waiting.
        std::function<void()> dropQueuedFollowUps;
        std::function<void(const QString &text)> copyText;
    };

    struct Outcome
    {
        std::optional<QString>
            error; // for the user: the action was refused or failed and nothing was recorded
    };

    ActionCardHandler(AgentStore &store, Operations operations, QObject *parent = nullptr);

    QCoro::Task<Outcome> handle(RunStep step, ActionRequest request, QString kind);

    // For the cards: runs handle() and reports a failure through failed().
    ActionHandler handler();

Q_SIGNALS:
    void failed(const QString &message);

private:
    QCoro::Task<Outcome> writeThenAnswer(RunStep step, ActionRequest request, QString input,
                                         QString resolution, QString followUp);
    static Outcome unavailable();
    static Outcome writeFailed(const QString &error);
    static Outcome refusedCommand();
    void record(const RunStep &step, const ActionRequest &request, const QString &resolution);
    void followUp(const QString &text);

    AgentStore &m_store;
    Operations m_operations;
};

} // namespace brivane::client
