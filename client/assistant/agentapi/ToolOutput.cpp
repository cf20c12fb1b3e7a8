/*
 * Turns a tool result's content into a ToolOutput. The trimmed content is the text unless it
 * parses as a JSON object. In that case the first string among output, message and content
 * replaces the text, and the approval, risk type, reason and action request are read from the same
 * object.
 */
#include "agentapi/ToolOutput.h"

#include "agentapi/AgentWire.h"
#include "model/JsonFields.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace brivane::client {

ToolOutput parseToolOutput(const QString &content)
{
    ToolOutput output;
    const QString trimmed = content.trimmed();
    output.text = trimmed;
    // Empty or whitespace-only content returns empty text with no flags, and no parse is tried.
    if (trimmed.isEmpty())
        return output;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    // Content that is not JSON, or is a JSON array or scalar, keeps the whole trimmed content as
    // its text.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return output;
    const QJsonObject object = document.object();
    // The order decides: {"output":"a","message":"b"} gives "a". A non-string output is skipped in
    // favour of message.
    for (const QString &name :
         {QStringLiteral("output"), QStringLiteral("message"), QStringLiteral("content")}) {
        if (object.value(name).isString()) {
            output.text = object.value(name).toString();
            break;
        }
    }
    output.requiresApproval = json::isTruthy(object.value(QStringLiteral("requiresApproval")));
    output.riskType = stringField(object, QStringLiteral("riskType"));
    output.reason = stringField(object, QStringLiteral("reason"));
    output.userActionRequired = actionRequestFromJson(object.value(QStringLiteral("userActionRequired")));
    return output;
}

} // namespace brivane::client
