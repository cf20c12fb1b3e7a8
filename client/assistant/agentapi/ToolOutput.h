#pragma once

#include "model/AssistantTypes.h"

#include <QString>

#include <optional>

namespace brivane::client {

// What a tool printed, read from a "tool_result" event's content: plain text, or a JSON object whose
// `output`, `message` or `content` is the text and which may ask for approval or carry an action request.
struct ToolOutput
{
    QString text;
    std::optional<bool> requiresApproval;
    std::optional<QString> riskType;
    std::optional<QString> reason;
    std::optional<ActionRequest> userActionRequired;
};

ToolOutput parseToolOutput(const QString &content);

} // namespace brivane::client
