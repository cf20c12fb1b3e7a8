/*
 * Matches action-card answers to run steps and keeps them across restarts. An answer matches a
 * step by run id and tool call id, or by the step's command as plain text. StoredActionAnswers
 * keeps one JSON object in key-value storage, keyed by session id; each session holds entries
 * keyed by command or "call:runId/toolCallId". Both record and forget read the whole object,
 * change it and write it all back, and record drops the least recently answered conversations
 * beyond CONVERSATION_LIMIT.
 */
#include "conversation/ActionAnswers.h"

#include "conversation/MessageText.h"
#include "storage/KeyValueStorage.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace brivane::client {

namespace {

const QString CALL_PREFIX = QStringLiteral("call:");

QJsonObject readAll(const KeyValueStorage &storage)
{
    // A missing, unparsable or non-object stored value reads as empty, and the next write replaces
    // it.
    const std::optional<QString> stored = storage.get(StoredActionAnswers::STORAGE_KEY);
    if (!stored)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
    return document.isObject() ? document.object() : QJsonObject();
}

void writeAll(KeyValueStorage &storage, const QJsonObject &all)
{
    (void)storage.set(StoredActionAnswers::STORAGE_KEY,
                      QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)));
}

qint64 latestAnswer(const QJsonObject &session)
{
    qint64 latest = 0;
    // The newest resolvedAt among a conversation's entries; entries without one count as 0.
    for (const QJsonValue &entry : session)
        latest = std::max(latest, qint64(entry.toObject().value(QStringLiteral("resolvedAt")).toDouble()));
    return latest;
}

} // namespace

std::optional<StepIdentity> identityOf(const RunStep &step)
{
    // A step without a tool call id has no identity and can only be matched by command; a missing
    // run id becomes an empty string.
    if (!step.toolCallId || step.toolCallId->isEmpty())
        return std::nullopt;
    return StepIdentity {step.runId.value_or(QString()), *step.toolCallId};
}

bool answers(const ActionAnswer &answer, const RunStep &step)
{
    if (!step.userActionRequired)
        return false;
    // Identity is tried first; the command comparison applies only when the answer carries a
    // command.
    if (answer.identity && identityOf(step) == answer.identity)
        return true;
    return !answer.command.isEmpty() && plainText(step.userActionRequired->command) == answer.command;
}

bool hasUnresolvedAction(const RunStep &step)
{
    return step.userActionRequired && step.userActionRequired->resolution.isEmpty();
}

bool hasResolvedAction(const RunStep &step)
{
    return step.userActionRequired && !step.userActionRequired->resolution.isEmpty();
}

void settle(RunStep &step, const QString &resolution, qint64 resolvedAt)
{
    if (!step.userActionRequired)
        return;
    step.userActionRequired->resolution = resolution;
    step.userActionRequired->resolvedAt = resolvedAt;
    // Only "canceled" marks the step a failure; any other resolution string marks it a success.
    step.status =
        resolution == QStringLiteral("canceled") ? QStringLiteral("failure") : QStringLiteral("success");
}

QList<ActionAnswer> StoredActionAnswers::forSession(const QString &sessionId) const
{
    QList<ActionAnswer> found;
    const QJsonObject session = readAll(m_storage).value(sessionId).toObject();
    for (auto it = session.begin(); it != session.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const QString resolution = entry.value(QStringLiteral("resolution")).toString();
        // Entries without a resolution are skipped.
        if (resolution.isEmpty())
            continue;
        ActionAnswer answer;
        // Keys with the "call:" prefix are identity keys, so such an answer has no command and
        // matches by identity only.
        answer.command = it.key().startsWith(CALL_PREFIX) ? QString() : it.key();
        const QString toolCallId = entry.value(QStringLiteral("toolCallId")).toString();
        if (!toolCallId.isEmpty())
            answer.identity = StepIdentity {entry.value(QStringLiteral("runId")).toString(), toolCallId};
        answer.resolution = resolution;
        answer.resolvedAt = qint64(entry.value(QStringLiteral("resolvedAt")).toDouble());
        // An entry with neither a command nor an identity could never match a step, so it is not
        // returned.
        if (!answer.command.isEmpty() || answer.identity)
            found.append(answer);
    }
    return found;
}

void StoredActionAnswers::record(const QString &sessionId, const ActionAnswer &answer)
{
    // An empty session id, or an answer with neither command nor identity, is not stored.
    if (sessionId.isEmpty() || (answer.command.isEmpty() && !answer.identity))
        return;
    // The command is the preferred key, so answering the same command again in a session
    // overwrites the earlier entry. Without a command the key looks like "call:r1/c7".
    const QString key = !answer.command.isEmpty()
        ? answer.command
        : CALL_PREFIX + answer.identity->runId + QLatin1Char('/') + answer.identity->toolCallId;
    QJsonObject entry {{QStringLiteral("resolution"), answer.resolution},
                       {QStringLiteral("resolvedAt"), double(answer.resolvedAt)}};
    if (answer.identity) {
        entry.insert(QStringLiteral("runId"), answer.identity->runId);
        entry.insert(QStringLiteral("toolCallId"), answer.identity->toolCallId);
    }
    QJsonObject all = readAll(m_storage);
    QJsonObject session = all.value(sessionId).toObject();
    session.insert(key, entry);
    all.insert(sessionId, session);
    // Each pass removes the conversation whose newest answer is oldest, until at most
    // CONVERSATION_LIMIT remain; the conversation just written has the newest answer only if its
    // resolvedAt is the latest.
    while (all.size() > CONVERSATION_LIMIT) {
        auto oldest =
            std::min_element(all.begin(), all.end(), [](const QJsonValueRef &a, const QJsonValueRef &b) {
                return latestAnswer(a.toObject()) < latestAnswer(b.toObject());
            });
        all.erase(oldest);
    }
    writeAll(m_storage, all);
}

void StoredActionAnswers::forget(const QString &sessionId)
{
    QJsonObject all = readAll(m_storage);
    // An unknown session causes no write.
    if (!all.contains(sessionId))
        return;
    all.remove(sessionId);
    writeAll(m_storage, all);
}

} // namespace brivane::client
