/*
 * Turns an action-card press into work by dispatching on the kind string. Copy, continue,
 * done-by-hand and cancel only copy text, record the answer in the agent store or send a
 * follow-up. Kinds that type into a terminal go through writeThenAnswer, which finds the run's
 * terminal, writes to it, and records and follows up only after the write arrived. Failures return
 * as an Outcome carrying a message, which handler() turns into failed().
 */
#include "actions/ActionCardHandler.h"

#include "actions/FollowUpTexts.h"
#include "conversation/AgentStore.h"
#include "i18n/LanguageStore.h"

#include <QPointer>

namespace brivane::client {

ActionCardHandler::ActionCardHandler(AgentStore &store, Operations operations, QObject *parent)
    : QObject(parent), m_store(store), m_operations(std::move(operations))
{
}

ActionHandler ActionCardHandler::handler()
{
    // The card may call the handler after this object is gone, and the task may finish later
    // still. The QPointer checks cover both cases, and only an Outcome with an error reaches
    // failed().
    return [self = QPointer<ActionCardHandler>(this)](const RunStep &step, const ActionRequest &request,
                                                      const QString &kind) {
        if (!self)
            return;
        QCoro::connect(self->handle(step, request, kind), self.data(), [self](const Outcome &outcome) {
            if (self && outcome.error)
                Q_EMIT self->failed(*outcome.error);
        });
    };
}

// Built outside the coroutines (see ChatRunController::send).
ActionCardHandler::Outcome ActionCardHandler::unavailable()
{
    return Outcome {t(QStringLiteral("actionTerminalUnavailable"))};
}

ActionCardHandler::Outcome ActionCardHandler::writeFailed(const QString &error)
{
    return Outcome {t(QStringLiteral("actionTerminalWriteFailed"), {{QStringLiteral("error"), error}})};
}

ActionCardHandler::Outcome ActionCardHandler::refusedCommand()
{
    return Outcome {t(QStringLiteral("actionCommandHasControlCharacters"))};
}

void ActionCardHandler::record(const RunStep &step, const ActionRequest &request, const QString &resolution)
{
    // Without a current conversation there is nowhere to record the answer, so it is dropped.
    const std::optional<QString> session = m_store.state().currentSessionId;
    if (!session)
        return;
    std::optional<StepIdentity> identity;
    // A step gets an identity only when it has a non-empty tool call id; a missing run id becomes
    // an empty string.
    if (step.toolCallId && !step.toolCallId->isEmpty())
        identity = StepIdentity {step.runId.value_or(QString()), *step.toolCallId};
    m_store.resolveUserAction(*session, request.command, resolution, identity);
}

void ActionCardHandler::followUp(const QString &text)
{
    if (m_operations.sendFollowUp)
        m_operations.sendFollowUp(text);
}

// The parameters are taken by value so the coroutine keeps its own copies across suspensions, and
// command refers into that copy. Unknown kinds do nothing and report no error.
QCoro::Task<ActionCardHandler::Outcome> ActionCardHandler::handle(RunStep step, ActionRequest request,
                                                                  QString kind)
{
    const QString &command = request.command;
    if (kind == QStringLiteral("copy")) {
        if (!command.isEmpty() && m_operations.copyText)
            m_operations.copyText(command);
        co_return Outcome {};
    }
    if (kind == QStringLiteral("continue")) {
        record(step, request, QStringLiteral("confirmed"));
        followUp(followUpText::confirm(command));
        co_return Outcome {};
    }
    if (kind == QStringLiteral("manual_done")) {
        record(step, request, QStringLiteral("manual_done"));
        followUp(followUpText::doneByHand(command));
        co_return Outcome {};
    }
    if (kind == QStringLiteral("cancel")) {
        record(step, request, QStringLiteral("canceled"));
        if (m_operations.dropQueuedFollowUps)
            m_operations.dropQueuedFollowUps();
        co_return Outcome {};
    }
    if (kind == QStringLiteral("manual_execute")) {
        if (command.isEmpty())
            co_return Outcome {};
        // A command with control characters is refused before any terminal lookup. The line feed
        // added below makes the terminal run the command.
        if (!isWritableCommand(command))
            co_return refusedCommand();
        co_return co_await writeThenAnswer(step, request, command + QLatin1Char('\n'),
                                           QStringLiteral("manual_executed"),
                                           followUpText::sentToTerminal(command));
    }
    struct Key
    {
        QString kind;
        QString input;
        QString name;
    };
    // Each stdin kind maps to the text to send and the key name for the follow-up; stdin_yes, for
    // example, sends y plus a line feed and reports y.
    static const Key keys[] = {{QStringLiteral("stdin_enter"), QStringLiteral("\n"), QStringLiteral("Enter")},
                               {QStringLiteral("stdin_yes"), QStringLiteral("y\n"), QStringLiteral("y")},
                               {QStringLiteral("stdin_no"), QStringLiteral("n\n"), QStringLiteral("n")}};
    for (const Key &key : keys)
        if (key.kind == kind)
            co_return co_await writeThenAnswer(step, request, key.input, QStringLiteral("stdin_sent"),
                                               followUpText::terminalInputSent(key.name));
    co_return Outcome {};
}

QCoro::Task<ActionCardHandler::Outcome> ActionCardHandler::writeThenAnswer(RunStep step,
                                                                           ActionRequest request,
                                                                           QString input, QString resolution,
                                                                           QString followUp)
{
    QPointer<ActionCardHandler> self(this);
    std::optional<QString> terminal;
    if (m_operations.terminalFor)
        terminal = co_await m_operations.terminalFor(step);
    // The object may be destroyed while the coroutine is suspended. In that case nothing is
    // recorded and no error is reported.
    if (!self)
        co_return Outcome {};
    // A missing terminalFor, a missing or empty session, or a missing writer are all reported as
    // an unavailable terminal.
    if (!terminal || terminal->isEmpty() || !m_operations.writeTerminal)
        co_return unavailable();
    const QString error = co_await m_operations.writeTerminal(*terminal, input);
    if (!self)
        co_return Outcome {};
    if (!error.isEmpty())
        co_return writeFailed(error);
    // Recording and the follow-up come only after the write arrived, so a failed write leaves the
    // conversation unchanged. this-> is needed because the followUp parameter hides the member
    // function.
    record(step, request, resolution);
    this->followUp(followUp);
    co_return Outcome {};
}

} // namespace brivane::client
