#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace brivane::client {

// One agent the service offers.
struct AgentInfo
{
    QString agentId; // the service's agentType
    QString agentName;
    QString agentDesc;
    bool enabled = true;

    bool operator==(const AgentInfo &) const = default;
};

// A session as the service lists it; unknown fields stay in `raw`.
struct ChatSessionSummary
{
    QString id;
    QString agentType;
    QString agentId;
    QString title; // "" when the service says "新会话"
    std::optional<qint64> messageCount;
    std::optional<qint64> createdAt; // ms since the epoch
    std::optional<qint64> updatedAt;
    QJsonObject raw;
};

// One stored run event of an assistant history message.
struct HistoryStep
{
    qint64 id = 0;
    QString stepType; // "react_event" marks a stored run event
    int stepIndex = 0;
    QJsonObject outputJson; // the run event, already parsed
};

// One message of a session's stored history.
struct HistoryMessage
{
    QString id;
    QString role; // lower-cased: "user", "assistant", "system", "tool"
    QString content;
    std::optional<qint64> createdAt;
    QString runId;
    QString toolName;
    QString metadataJson;
    QList<HistoryStep> steps;
};

// What the agent asks the user to approve or perform.
struct ActionRequest
{
    QString mode; // "manual_command", "terminal_input", anything else: approval
    QString command;
    QString title;
    QString reason;
    QString riskType;
    bool manualOnly = false;
    bool canContinue = false;
    QString resolution; // "" while pending; "confirmed", "canceled", "manual_executed", "manual_done", "stdin_sent"
    std::optional<qint64> resolvedAt;

    bool operator==(const ActionRequest &) const = default;
};

// One step shown under an assistant message. Optional fields are "absent" in an update: merging keeps the
// old value for them (see mergeStep).
struct RunStep
{
    QString stepType; // "thinking", "tool_call", "result"
    int stepIndex = 0;
    std::optional<QString> toolCallId;
    std::optional<QString> toolName;
    std::optional<QString> content;
    std::optional<QString> toolResult;
    std::optional<QString> error;
    std::optional<QString> status; // "in_progress", "success", "failure"
    std::optional<bool> requiresApproval;
    std::optional<QString> riskType;
    std::optional<QString> reason;
    std::optional<ActionRequest> userActionRequired;
    // The run the step belongs to, and the connection and terminal session it acted on (when known), so
    // that an action card writes where its run worked.
    std::optional<QString> runId;
    std::optional<QString> connectionId;
    std::optional<QString> terminalSessionId;

    bool sameStep(const RunStep &other) const
    {
        return stepIndex == other.stepIndex && stepType == other.stepType;
    }
    bool operator==(const RunStep &) const = default;
};

// The update's present fields overwrite the old step's; absent ones keep the old values.
RunStep mergeStep(const RunStep &old, const RunStep &update);

// Merges each update into the step it names, appending steps that are new.
void mergeSteps(QList<RunStep> &steps, const QList<RunStep> &updates);

// What an action card's button asks for: the step that carries the request, the request, and the button's
// kind ("continue", "stdin_enter", "stdin_yes", "stdin_no", "copy", "manual_execute", "manual_done", "cancel").
using ActionHandler = std::function<void(const RunStep &step, const ActionRequest &request, const QString &kind)>;

// A pasted image, shown locally with the user's message and never sent to the service.
struct ImageAttachment
{
    QString id; // "pasted_image_{ms}_{position}"
    QString type = QStringLiteral("image");
    QString name;
    QString mimeType;
    qint64 size = 0;
    QString dataUrl;

    bool operator==(const ImageAttachment &) const = default;
};

// One message of a conversation as displayed.
struct ChatMessage
{
    QString id; // "msg_{ms}", "history_{id}", "history_assistant_group_{runId}"
    QString role; // "user", "assistant", "system"
    QString content; // Markdown
    qint64 timestamp = 0;
    QList<ImageAttachment> attachments;
    QList<RunStep> steps;

    bool operator==(const ChatMessage &) const = default;
};

// One conversation: a service session, or a local draft "local_draft_{ms}".
struct ChatSession
{
    QString id;
    QString agentId;
    QString name;
    QList<ChatMessage> messages;
    qint64 createdAt = 0;
    std::optional<qint64> updatedAt;
    std::optional<qint64> messageCount;

    bool isDraft() const { return id.startsWith(QStringLiteral("local_draft_")); }
};

} // namespace brivane::client
