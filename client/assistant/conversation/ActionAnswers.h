#pragma once

#include "model/AssistantTypes.h"

#include <QList>
#include <QString>

#include <optional>

namespace brivane::client {

class KeyValueStorage;

// Which tool call of which run a step is.
struct StepIdentity
{
    QString runId;
    QString toolCallId;

    bool operator==(const StepIdentity &) const = default;
};
std::optional<StepIdentity> identityOf(const RunStep &step); // none without a tool call id

// The user's answer to one action, as kept across reloads.
struct ActionAnswer
{
    QString command; // normalised; may be empty when the identity names the step
    std::optional<StepIdentity> identity;
    QString resolution;
    qint64 resolvedAt = 0;
};

// The same action: the same run and tool call, or exactly the same normalised command. One command
// containing the other is not enough: a "confirmed" for `ls` says nothing about `rm -rf /srv; ls`.
bool answers(const ActionAnswer &answer, const RunStep &step);

bool hasUnresolvedAction(const RunStep &step);
bool hasResolvedAction(const RunStep &step);
// The answer becomes the step's: its resolution and time, and "failure" for a cancel, else "success".
void settle(RunStep &step, const QString &resolution, qint64 resolvedAt);

// Answers kept in the client's storage under "corvane.agent.userActionResolutions.v1", per conversation:
// session id → key → {resolution, resolvedAt, runId, toolCallId}. The key is the normalised command, or
// "call:{run}/{tool call}" for an action without one. Unreadable entries count as none; storage failures
// are ignored.
class StoredActionAnswers
{
public:
    static inline const QString STORAGE_KEY = QStringLiteral("corvane.agent.userActionResolutions.v1");
    // Conversations whose answers are kept; the ones answered longest ago go first.
    static constexpr int CONVERSATION_LIMIT = 200;

    explicit StoredActionAnswers(KeyValueStorage &storage) : m_storage(storage) { }

    QList<ActionAnswer> forSession(const QString &sessionId) const;
    void record(const QString &sessionId, const ActionAnswer &answer);
    void forget(const QString &sessionId);

private:
    KeyValueStorage &m_storage;
};

} // namespace brivane::client
