/*
 * Turns the service's stored messages into chat messages for display and reapplies the user's
 * answers to actions. Rebuild walks the history in order. Tool messages gather into one assistant
 * group whose steps are the tool calls; an assistant message ends that group, and a user or system
 * message closes any open group. User messages that answer an action settle the matching step and
 * are reported in answersFound. After the walk, consecutive plain assistant messages are merged,
 * and stored answers settle any step still unresolved. carryOverAnswers then lets answers held in
 * messages from before a reload win over the rebuilt ones.
 */
#include "conversation/HistoryRebuild.h"

#include "agentapi/RunEvents.h"
#include "conversation/MessageText.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace brivane::client {

namespace {

const QString ASSISTANT = QStringLiteral("assistant");

// An empty side is dropped, so no stray blank paragraph appears.
QString joined(const QString &a, const QString &b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a + QStringLiteral("\n\n") + b;
}

// Metadata that does not parse, or is not an object, gives an empty object, so lookups read as
// empty strings.
QJsonObject metadataOf(const HistoryMessage &message)
{
    const QJsonDocument document = QJsonDocument::fromJson(message.metadataJson.toUtf8());
    return document.isObject() ? document.object() : QJsonObject();
}

// Where the run of a stored message worked, carried on its steps for the action cards.
void stampRun(RunStep &step, const HistoryMessage &message, const QJsonObject &metadata)
{
    // A run id already on the step is kept; the connection and terminal are overwritten when the
    // metadata has them.
    if (!message.runId.isEmpty() && !step.runId)
        step.runId = message.runId;
    const QString connection = metadata.value(QStringLiteral("connectionId")).toString();
    const QString terminal = metadata.value(QStringLiteral("terminalSessionId")).toString();
    if (!connection.isEmpty())
        step.connectionId = connection;
    if (!terminal.isEmpty())
        step.terminalSessionId = terminal;
}

// Only react_event steps whose output has a string event are replayed. They are ordered by
// stepIndex, then by id.
QList<RunStep> replayedSteps(const HistoryMessage &message)
{
    QList<HistoryStep> stored;
    for (const HistoryStep &step : message.steps)
        if (step.stepType == QStringLiteral("react_event"))
            stored.append(step);
    std::stable_sort(stored.begin(), stored.end(), [](const HistoryStep &a, const HistoryStep &b) {
        return a.stepIndex != b.stepIndex ? a.stepIndex < b.stepIndex : a.id < b.id;
    });
    QList<QJsonObject> events;
    for (const HistoryStep &step : stored)
        if (step.outputJson.value(QStringLiteral("event")).isString())
            events.append(step.outputJson);
    QList<RunStep> steps = replayRunEvents(events);
    const QJsonObject metadata = metadataOf(message);
    for (RunStep &step : steps)
        stampRun(step, message, metadata);
    return steps;
}

// The first unresolved action the answer names, searching from the last message's last step backwards.
RunStep *lastUnresolvedMatch(QList<ChatMessage> &messages, const ActionAnswer &answer)
{
    for (auto message = messages.rbegin(); message != messages.rend(); ++message)
        for (auto step = message->steps.rbegin(); step != message->steps.rend(); ++step)
            if (hasUnresolvedAction(*step) && answers(answer, *step))
                return &*step;
    return nullptr;
}

class Rebuild
{
public:
    Rebuild(qint64 now) : m_now(now) { }

    // For the user role the server prefix is stripped and the text is parsed as an action answer.
    // System messages are kept as they are and never parsed.
    void user(const HistoryMessage &message)
    {
        const QString text =
            message.role == QStringLiteral("user") ? withoutServerPrefix(message.content) : message.content;
        const qint64 at = message.createdAt.value_or(m_now);
        const std::optional<ActionAnswerText> answerText =
            message.role == QStringLiteral("user") ? parseActionAnswer(text) : std::nullopt;
        QString shown = text;
        if (answerText) {
            ActionAnswer answer {plainText(answerText->command), std::nullopt, answerText->resolution, at};
            std::optional<StepIdentity> identity;
            // The open tool group is searched first, through a one-message copy written back after
            // settling.
            if (m_group) {
                QList<ChatMessage> group {*m_group};
                if (RunStep *step = lastUnresolvedMatch(group, answer)) {
                    identity = identityOf(*step);
                    settle(*step, answer.resolution, at);
                    *m_group = group.first();
                }
            }
            // The latest match among finished messages is settled too, so one answer can settle a
            // step in both places. The identity prefers the group's step.
            if (RunStep *step = lastUnresolvedMatch(result.messages, answer)) {
                identity = identity ? identity : identityOf(*step);
                settle(*step, answer.resolution, at);
            }
            answer.identity = identity;
            result.answersFound.append(answer);
            shown = answerText->displayText;
        }
        // The group is closed after settling, so it comes before the user message in the result.
        closeGroup();
        result.messages.append({QStringLiteral("history_") + message.id, message.role, shown, at, {}, {}});
    }

    void tool(const HistoryMessage &message)
    {
        // The group id uses the run id, or the message id when there is none.
        if (!m_group) {
            m_group = ChatMessage {QStringLiteral("history_assistant_group_") +
                                       (message.runId.isEmpty() ? message.id : message.runId),
                                   ASSISTANT,
                                   QString(),
                                   message.createdAt.value_or(m_now),
                                   {},
                                   {}};
        }
        const QJsonObject metadata = metadataOf(message);
        RunStep step;
        step.stepType = QStringLiteral("tool_call");
        // Steps are numbered from 1 within the group.
        step.stepIndex = int(m_group->steps.size()) + 1;
        QString name = message.toolName;
        if (name.isEmpty())
            name = metadata.value(QStringLiteral("toolName")).toString();
        // The name comes from the message, else from the metadata's toolName, else "tool".
        step.toolName = name.isEmpty() ? QStringLiteral("tool") : name;
        step.toolResult = message.content;
        // Every stored tool message becomes a step marked success, with its content as the result.
        step.status = QStringLiteral("success");
        stampRun(step, message, metadata);
        m_group->steps.append(step);
        if (message.createdAt)
            m_group->timestamp = *message.createdAt;
    }

    void assistant(const HistoryMessage &message)
    {
        const QList<RunStep> steps = replayedSteps(message);
        QString text = message.content;
        const QString plain = plainText(text);
        // The text is dropped when a result step carries the same plain text as content or error,
        // so it is not shown twice.
        for (const RunStep &step : steps) {
            if (step.stepType != QStringLiteral("result"))
                continue;
            if ((step.content && plainText(*step.content) == plain) ||
                (step.error && plainText(*step.error) == plain))
                text.clear();
        }
        // An assistant message ends the open group. Its text is appended, and its replayed steps,
        // when it has any, replace the tool-call steps.
        if (m_group) {
            m_group->content = joined(m_group->content, text);
            if (!steps.isEmpty())
                m_group->steps = steps;
            if (message.createdAt)
                m_group->timestamp = *message.createdAt;
            closeGroup();
            return;
        }
        result.messages.append({QStringLiteral("history_") + message.id,
                                ASSISTANT,
                                text,
                                message.createdAt.value_or(m_now),
                                {},
                                steps});
    }

    void closeGroup()
    {
        if (m_group)
            result.messages.append(*m_group);
        m_group.reset();
    }

    RebuiltHistory result;

private:
    qint64 m_now;
    std::optional<ChatMessage> m_group;
};

// Consecutive assistant messages without steps become one. The later timestamp wins unless it is
// zero.
void mergePlainAssistantRuns(QList<ChatMessage> &messages)
{
    QList<ChatMessage> merged;
    for (const ChatMessage &message : messages) {
        if (!merged.isEmpty() && message.role == ASSISTANT && message.steps.isEmpty() &&
            merged.last().role == ASSISTANT && merged.last().steps.isEmpty()) {
            merged.last().content = joined(merged.last().content, message.content);
            merged.last().timestamp = message.timestamp ? message.timestamp : merged.last().timestamp;
            continue;
        }
        merged.append(message);
    }
    messages = merged;
}

} // namespace

RebuiltHistory rebuildHistory(const QList<HistoryMessage> &history, const QList<ActionAnswer> &stored,
                              qint64 now)
{
    Rebuild rebuild(now);
    for (const HistoryMessage &message : history) {
        const QString role = message.role.toLower();
        HistoryMessage lower = message;
        lower.role = role;
        if (role == QStringLiteral("user") || role == QStringLiteral("system"))
            rebuild.user(lower);
        else if (role == QStringLiteral("tool"))
            rebuild.tool(lower);
        else if (role == ASSISTANT)
            rebuild.assistant(lower);
    }
    // A group still open at the end of the history is kept as the last message.
    rebuild.closeGroup();
    RebuiltHistory result = std::move(rebuild.result);
    mergePlainAssistantRuns(result.messages);

    // For each step still unresolved, the first stored answer that matches settles it.
    for (ChatMessage &message : result.messages) {
        for (RunStep &step : message.steps) {
            if (!hasUnresolvedAction(step))
                continue;
            const auto answer = std::find_if(stored.cbegin(), stored.cend(),
                                             [&](const ActionAnswer &a) { return answers(a, step); });
            if (answer != stored.cend())
                settle(step, answer->resolution, answer->resolvedAt);
        }
    }
    return result;
}

// A rebuilt assistant message matches an earlier one with the same plain text that has a resolved
// step. Each of its steps that asks for an action takes status, resolution and time from the first
// resolved earlier step that answers it. The 0 used for a missing time only feeds the match; the
// earlier optional time is copied as is.
void carryOverAnswers(QList<ChatMessage> &rebuilt, const QList<ChatMessage> &previous)
{
    for (ChatMessage &message : rebuilt) {
        if (message.role != ASSISTANT || message.steps.isEmpty())
            continue;
        const QString text = plainText(message.content);
        const auto held = std::find_if(previous.cbegin(), previous.cend(), [&](const ChatMessage &old) {
            return old.role == ASSISTANT && plainText(old.content) == text &&
                std::any_of(old.steps.cbegin(), old.steps.cend(), hasResolvedAction);
        });
        if (held == previous.cend())
            continue;
        for (RunStep &step : message.steps) {
            if (!step.userActionRequired)
                continue;
            for (const RunStep &old : held->steps) {
                if (!hasResolvedAction(old))
                    continue;
                const ActionAnswer answer {plainText(old.userActionRequired->command), identityOf(old),
                                           old.userActionRequired->resolution,
                                           old.userActionRequired->resolvedAt.value_or(0)};
                if (answers(answer, step)) {
                    step.status = old.status;
                    step.userActionRequired->resolution = answer.resolution;
                    step.userActionRequired->resolvedAt = old.userActionRequired->resolvedAt;
                    break;
                }
            }
        }
    }
}

} // namespace brivane::client
