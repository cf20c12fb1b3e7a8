/*
 * Converts the service's JSON shapes into the client's model types and tolerates missing or
 * mistyped fields. Numeric ids become decimal strings, dates go through epochMillis, and absent
 * fields fall back to Qt's empty or zero defaults. historyMessageFromJson also unpacks each step's
 * output, which may arrive either as an object or as JSON text.
 */
#include "agentapi/AgentWire.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace brivane::client {

std::optional<qint64> epochMillis(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        // A number is taken as epoch milliseconds and truncated toward zero; a non-finite number
        // gives none.
        return std::isfinite(number) ? std::optional<qint64>(qint64(number)) : std::nullopt;
    }
    if (!value.isString() || value.toString().trimmed().isEmpty())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    // The formats are tried in order: ISO with milliseconds, plain ISO, then RFC 2822. The first
    // that parses wins, and a text that none of them accepts is absent rather than zero.
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::RFC2822Date);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toMSecsSinceEpoch();
}

std::optional<QString> stringField(const QJsonObject &object, const QString &name)
{
    const QJsonValue value = object.value(name);
    // Separates a missing or non-string field from an empty string, which toString() alone cannot
    // do.
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<ActionRequest> actionRequestFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // mode is the only required field; every other field defaults to empty text or false when it
    // is missing.
    if (!object.value(QStringLiteral("mode")).isString())
        return std::nullopt;
    ActionRequest request;
    request.mode = object.value(QStringLiteral("mode")).toString();
    request.command = object.value(QStringLiteral("command")).toString();
    request.title = object.value(QStringLiteral("title")).toString();
    request.reason = object.value(QStringLiteral("reason")).toString();
    request.riskType = object.value(QStringLiteral("riskType")).toString();
    request.manualOnly = object.value(QStringLiteral("manualOnly")).toBool();
    request.canContinue = object.value(QStringLiteral("canContinue")).toBool();
    request.resolution = object.value(QStringLiteral("resolution")).toString();
    // resolvedAt stays absent when it is missing or cannot be read as a date.
    request.resolvedAt = epochMillis(object.value(QStringLiteral("resolvedAt")));
    return request;
}

AgentInfo agentInfoFromJson(const QJsonObject &object)
{
    AgentInfo agent;
    agent.agentId = object.value(QStringLiteral("agentType")).toString();
    agent.agentName = object.value(QStringLiteral("displayName")).toString();
    // The wire data carries no description, so the type id doubles as one. enabled is set to true
    // because queryAgentList has already dropped the disabled entries.
    agent.agentDesc = agent.agentId;
    agent.enabled = true;
    return agent;
}

ChatSessionSummary sessionSummaryFromJson(const QJsonObject &object)
{
    ChatSessionSummary summary;
    // The whole object is kept so callers can read fields this converter does not map.
    summary.raw = object;
    const QJsonValue id = object.value(QStringLiteral("id"));
    summary.id = id.isDouble() ? QString::number(qint64(id.toDouble())) : id.toString();
    summary.agentType = object.value(QStringLiteral("agentType")).toString();
    // agentId takes agentType whenever that key exists, even with an empty value; the "agentId"
    // field is read only when "agentType" is absent.
    summary.agentId = object.contains(QStringLiteral("agentType"))
        ? summary.agentType
        : object.value(QStringLiteral("agentId")).toString();
    const QString title = object.value(QStringLiteral("title")).toString();
    // A title equal to this one fixed string is cleared, so it reads as untitled; any other title
    // is kept as sent.
    summary.title = title == QStringLiteral("新会话") ? QString() : title;
    const QJsonValue count = object.value(QStringLiteral("messageCount"));
    // messageCount keeps its default unless the field is a number.
    if (count.isDouble())
        summary.messageCount = qint64(count.toDouble());
    summary.createdAt = epochMillis(object.value(QStringLiteral("createdAt")));
    summary.updatedAt = epochMillis(object.value(QStringLiteral("updatedAt")));
    return summary;
}

namespace {

// Accepts an object as it is, or a string holding a JSON object. Anything else, or text that does
// not parse to an object, gives an empty object.
QJsonObject parsedObject(const QJsonValue &value)
{
    if (value.isObject())
        return value.toObject();
    if (!value.isString())
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8());
    return document.isObject() ? document.object() : QJsonObject();
}

} // namespace

HistoryMessage historyMessageFromJson(const QJsonObject &object)
{
    HistoryMessage message;
    const QJsonValue id = object.value(QStringLiteral("id"));
    message.id = id.isDouble() ? QString::number(qint64(id.toDouble())) : id.toString();
    // Lowercased so that role comparisons do not depend on the service's casing.
    message.role = object.value(QStringLiteral("role")).toString().toLower();
    message.content = object.value(QStringLiteral("content")).toString();
    message.createdAt = epochMillis(object.value(QStringLiteral("createdAt")));
    message.runId = object.value(QStringLiteral("runId")).toString();
    message.toolName = object.value(QStringLiteral("toolName")).toString();
    message.metadataJson = object.value(QStringLiteral("metadataJson")).toString();
    for (const QJsonValue &entry : object.value(QStringLiteral("steps")).toArray()) {
        const QJsonObject step = entry.toObject();
        HistoryStep stored;
        // A missing or non-number step id becomes 0, and a missing index also becomes 0.
        stored.id = qint64(step.value(QStringLiteral("id")).toDouble());
        stored.stepType = step.value(QStringLiteral("stepType")).toString();
        stored.stepIndex = step.value(QStringLiteral("stepIndex")).toInt();
        stored.outputJson = parsedObject(step.value(QStringLiteral("outputJson")));
        message.steps.append(stored);
    }
    return message;
}

} // namespace brivane::client
