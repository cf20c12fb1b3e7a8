/*
 * Drives one chat send from composer text to finished reply. send() refuses when busy, gets a
 * service session (creating one for a draft) and hands over to begin(). begin() binds the
 * terminal, composes the message, adds the user message and calls startRun(). startRun() adds an
 * empty assistant placeholder and gives the stream callbacks a token; each callback acts only
 * while that token's run is m_run, so stop(), abandon() and finishRun() silence a run just by
 * resetting m_run. Follow-ups wait in m_followUps and are sent one at a time from the event loop
 * once nothing is busy.
 */
#include "chat/ChatRunController.h"

#include "api/SignOutReset.h"
#include "context/ChatContextStore.h"
#include "conversation/AgentStore.h"
#include "i18n/LanguageStore.h"

#include <QDateTime>
#include <QPointer>

namespace brivane::client {

ChatRunController::ChatRunController(AgentStore &store, AgentApi &api, ChatContextStore &context,
                                     ChatTargets targets, SignOutReset *reset, QObject *parent)
    : QObject(parent), m_store(store), m_api(api), m_context(context), m_targets(std::move(targets))
{
    // What add returns is kept in m_leaveReset and called by the destructor, so the registration
    // that captures this ends with the controller.
    if (reset)
        m_leaveReset = reset->add({{}, [this] { abandon(); }});
}

ChatRunController::~ChatRunController()
{
    if (m_leaveReset)
        m_leaveReset();
    // Stream callbacks hold a QPointer, so a report that still arrives after destruction is
    // ignored.
    if (m_run && m_run->cancel)
        m_run->cancel();
}

bool ChatRunController::busy() const
{
    // Three states count as busy: the store is loading (a run is under way), m_sending (between
    // send() and the run starting, e.g. while a session is created), or a run is held.
    return m_store.state().isLoading || m_sending || m_run.has_value();
}

qint64 ChatRunController::now() const
{
    // Message ids are made from the time: two sends in one millisecond must not share one.
    const qint64 clock = QDateTime::currentMSecsSinceEpoch();
    // Each send takes two ids: the user message's sentAt and the placeholder's sentAt + 1. With
    // the last message at 1000 and the clock still at 1000, the next send gets 1002, past the
    // placeholder msg_1001.
    return std::max(clock, m_lastMessageAt + 2);
}

void ChatRunController::setSending(bool sending)
{
    // busyChanged fires only when the combined busy() value flips, not on every change of
    // m_sending.
    const bool wasBusy = busy();
    m_sending = sending;
    if (busy() != wasBusy)
        Q_EMIT busyChanged(busy());
}

std::optional<QString> ChatRunController::targetTerminal() const
{
    if (!m_targets.targetTerminal)
        return std::nullopt;
    return m_targets.targetTerminal();
}

// Only the wait for a new service session happens in this coroutine; the rest is plain code (GCC 12
// mishandles temporaries of conditional expressions inside coroutines).
QCoro::Task<ChatRunController::Outcome> ChatRunController::send(QString composerText, QList<InlineChip> chips,
                                                                QList<ImageAttachment> images)
{
    const std::optional<QString> agent = m_store.state().currentAgentId;
    // A send while busy or with no agent selected is dropped, not queued, and carries no error.
    if (busy() || !agent)
        co_return Outcome {};
    const QString text = composerText.trimmed();
    // Image-only sends go ahead; composeMessage then supplies a default prompt.
    if (text.isEmpty() && images.isEmpty())
        co_return Outcome {};
    setSending(true);
    // The controller may be destroyed while the session is created; self detects that after the
    // co_await, and nothing else is touched.
    QPointer<ChatRunController> self(this);

    QString sessionId = currentServerSession();
    if (sessionId.isEmpty()) {
        // m_sending stays true during this wait, so a second send() in the meantime is refused.
        const AgentStore::Created created = co_await m_store.createServerSession(*agent);
        if (!self)
            co_return Outcome {};
        if (!created.ok()) {
            setSending(false);
            // The creation error goes back to the caller; no message is added to the conversation.
            co_return Outcome {false, created.error};
        }
        sessionId = created.sessionId;
    }
    begin(*agent, sessionId, text, chips, images);
    co_return Outcome {true, QString()};
}

QString ChatRunController::currentServerSession() const
{
    const ChatSession *current = m_store.currentSession();
    if (!current || current->isDraft())
        return QString();
    return current->id;
}

void ChatRunController::begin(const QString &agent, const QString &sessionId, const QString &text,
                              const QList<InlineChip> &chips, const QList<ImageAttachment> &images)
{
    // Not a deployment: the run works in the target terminal.
    const std::optional<QString> terminal = targetTerminal();
    std::optional<ServerFacts> target;
    if (m_targets.targetConnection)
        target = m_targets.targetConnection();
    // The terminal is bound only when the conversation is not already linked to this exact session
    // and terminal, and the target connection is connected; otherwise the binding is left as it
    // is.
    if (terminal) {
        const std::optional<TerminalBinding> &bound = m_context.state().activeBinding;
        const bool linked =
            bound && bound->chatSessionId == sessionId && bound->terminalSessionId == *terminal;
        if (!linked && target && target->connected)
            m_context.bindTerminal(
                sessionId, *terminal,
                {target->connectionId, target->name, target->host, target->port, target->username});
    }

    ComposeInput input {text, {}, images, std::nullopt};
    // Context tags come first, then the composer's chips, in that order in the message.
    for (const InputTag &tag : m_context.state().inputTags)
        input.context.append({tag.label, tag.fullContent, tag.type});
    input.context.append(chips);
    // The binding is read again because bindTerminal may just have changed it. The server is the
    // bound connection's current facts, else the binding's stored facts marked connected; without
    // a binding it is the connected target, if any.
    const std::optional<TerminalBinding> binding = m_context.state().activeBinding;
    if (binding) {
        if (m_targets.connection)
            input.server = m_targets.connection(binding->connectionId);
        if (!input.server)
            input.server = ServerFacts {binding->connectionId, binding->connectionName, binding->host,
                                        binding->port,         binding->username,       true};
    } else if (target && target->connected) {
        input.server = target;
    }
    const ComposedMessage message = composeMessage(input);
    // Only the context tags are consumed by a send; chips live in the composer.
    if (!m_context.state().inputTags.isEmpty())
        m_context.clearInputTags();

    const qint64 sentAt = now();
    // Recorded before the run starts, so the next now() skips both this message's id and the
    // placeholder's.
    m_lastMessageAt = sentAt;
    m_store.addMessage(sessionId,
                       ChatMessage {QStringLiteral("msg_") + QString::number(sentAt),
                                    QStringLiteral("user"),
                                    message.displayed,
                                    sentAt,
                                    images,
                                    {}});
    m_store.setInputText(QString());
    m_store.setLoading(true);
    // Set directly rather than through setSending: loading is already true, so busy() does not
    // change and no busyChanged is due.
    m_sending = false;
    startRun(agent, sessionId, message.sent, sentAt, input.server, terminal);
}

void ChatRunController::startRun(const QString &agent, const QString &sessionId, const QString &sent,
                                 qint64 sentAt, const std::optional<ServerFacts> &server,
                                 const std::optional<QString> &terminal)
{
    Run run;
    // Every run gets a fresh token; reports from an earlier run whose token no longer matches
    // m_run are dropped.
    run.token = ++m_nextToken;
    run.sessionId = sessionId;
    run.placeholderId = QStringLiteral("msg_") + QString::number(sentAt + 1);
    run.terminalSessionId = terminal;
    // The stamped connection is the terminal's own connection, else the run's server; a run
    // without a terminal stamps no connection.
    if (terminal && m_targets.connectionOfTerminal)
        run.connectionId = m_targets.connectionOfTerminal(*terminal);
    if (terminal && !run.connectionId && server)
        run.connectionId = server->connectionId;
    // The placeholder shares the user message's time but has id sentAt + 1; every callback writes
    // into it.
    m_store.addMessage(
        sessionId, ChatMessage {run.placeholderId, QStringLiteral("assistant"), QString(), sentAt, {}, {}});
    m_run = run;

    const quint64 token = run.token;
    QPointer<ChatRunController> self(this);
    RunCallbacks callbacks;
    callbacks.onStep = [self, token](const RunStep &update) {
        Run *active = self ? self->activeRun(token) : nullptr;
        if (!active)
            return;
        // Steps lacking a connection or terminal take the run's. Each update is merged into the
        // run's own list, and the whole list is written back to the placeholder.
        RunStep stamped = update;
        if (!stamped.connectionId && active->connectionId)
            stamped.connectionId = active->connectionId;
        if (!stamped.terminalSessionId && active->terminalSessionId)
            stamped.terminalSessionId = active->terminalSessionId;
        mergeSteps(active->steps, {stamped});
        self->m_store.updateMessageSteps(active->sessionId, active->placeholderId, active->steps);
    };
    callbacks.onText = [self, token](const QString &text) {
        if (Run *active = self ? self->activeRun(token) : nullptr)
            self->m_store.updateMessage(active->sessionId, active->placeholderId, text);
    };
    callbacks.onDone = [self, token](const QString &text) {
        Run *active = self ? self->activeRun(token) : nullptr;
        if (!active)
            return;
        // An empty final text keeps whatever onText last wrote.
        if (!text.isEmpty())
            self->m_store.updateMessage(active->sessionId, active->placeholderId, text);
        self->finishRun(token);
    };
    callbacks.onError = [self, token](const QString &error) {
        Run *active = self ? self->activeRun(token) : nullptr;
        if (!active)
            return;
        qWarning().noquote() << "[chat] run failed:" << error;
        // The error replaces the reply, after the localized request-failed text.
        self->m_store.updateMessage(active->sessionId, active->placeholderId,
                                    t(QStringLiteral("requestFailed")) + QStringLiteral(": ") + error);
        self->finishRun(token);
    };
    // The stream may end inside this call; then the run is already gone and the returned cancel is
    // called at once instead of stored.
    AgentApi::Cancel cancel = m_api.streamAgentRun(agent, sessionId, sent, std::move(callbacks), terminal);
    if (Run *active = activeRun(token))
        active->cancel = std::move(cancel);
    else if (cancel)
        cancel(); // ended before the call returned
}

ChatRunController::Run *ChatRunController::activeRun(quint64 token)
{
    return m_run && m_run->token == token ? &*m_run : nullptr;
}

void ChatRunController::finishRun(quint64 token)
{
    // A run already stopped, abandoned or replaced is not finished twice.
    if (!activeRun(token))
        return;
    m_run.reset();
    m_store.setLoading(false);
    Q_EMIT busyChanged(busy());
    // Finishing a run is what releases the next queued follow-up.
    scheduleFollowUp();
}

void ChatRunController::sendFollowUp(const QString &text)
{
    m_followUps.append(text);
    scheduleFollowUp();
}

void ChatRunController::dropQueuedFollowUps()
{
    m_followUps.clear();
}

void ChatRunController::scheduleFollowUp()
{
    // At most one timer is pending; while busy, the queue waits for finishRun to call this again.
    if (m_followUpScheduled || m_followUps.isEmpty() || busy())
        return;
    m_followUpScheduled = true;
    // Deferred to the event loop so a follow-up does not start inside the finishing run's
    // callback. The checks are repeated because a send may have begun in between.
    QTimer::singleShot(0, this, [this] {
        m_followUpScheduled = false;
        if (m_followUps.isEmpty() || busy())
            return;
        const QString next = m_followUps.takeFirst();
        QCoro::connect(send(next), this, [this](const Outcome &outcome) {
            // A started send calls this again through finishRun, so only a send that never started
            // reschedules here.
            if (!outcome.started)
                scheduleFollowUp(); // an abandoned send does not hold up the ones behind it
        });
    });
}

QCoro::Task<> ChatRunController::stop()
{
    if (!m_run)
        co_return;
    // Copied before the reset so the session id and cancel stay usable; from here on the callbacks
    // find no active run.
    const Run run = *m_run;
    m_run.reset();
    m_sending = false;
    // Stopping also drops every queued follow-up.
    m_followUps.clear();
    m_store.setLoading(false);
    Q_EMIT busyChanged(busy());

    if (const ChatSession *session = m_store.session(run.sessionId);
        session && !session->messages.isEmpty()) {
        const ChatMessage &last = session->messages.last();
        // The session's last message is checked: an assistant message with no text and no steps
        // reads "cancelled", and one that already shows something keeps it.
        if (last.role == QStringLiteral("assistant") && last.content.trimmed().isEmpty() &&
            last.steps.isEmpty())
            m_store.updateMessage(run.sessionId, last.id, t(QStringLiteral("cancelled")));
    }

    // The local stream ends when the service has answered the cancel, and at the latest after a moment.
    auto abortLocal = std::make_shared<AgentApi::Cancel>(run.cancel);
    QTimer::singleShot(LOCAL_ABORT_DELAY_MS, this, [abortLocal] {
        if (*abortLocal)
            (*abortLocal)();
    });
    const std::optional<QString> agent = m_store.state().currentAgentId;
    // With no agent selected the service is not asked; the timer still ends the local stream.
    if (agent) {
        const bool cancelled = co_await m_api.cancelRunStream(*agent, run.sessionId);
        if (!cancelled)
            qWarning().noquote() << "[cancelRunStream] failed:" << run.sessionId;
    }
    if (*abortLocal)
        (*abortLocal)();
}

void ChatRunController::abandon()
{
    // Unlike stop(), the service is not asked and the placeholder's text is left unchanged.
    if (m_run && m_run->cancel)
        m_run->cancel();
    m_run.reset();
    m_followUps.clear();
    m_sending = false;
    m_store.setLoading(false);
    Q_EMIT busyChanged(busy());
}

} // namespace brivane::client
