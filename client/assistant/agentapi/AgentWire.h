#pragma once

#include "model/AssistantTypes.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace brivane::client {

// A date as the service sends it: a number is epoch milliseconds, a non-empty string is parsed as a date;
// anything else (or a string that is no date) is absent.
std::optional<qint64> epochMillis(const QJsonValue &value);

// A string field, or absent when the field is missing or not a string.
std::optional<QString> stringField(const QJsonObject &object, const QString &name);

// The action request carried in a run event or a tool's output; absent unless it is an object with a
// string `mode`.
std::optional<ActionRequest> actionRequestFromJson(const QJsonValue &value);

AgentInfo agentInfoFromJson(const QJsonObject &object);
ChatSessionSummary sessionSummaryFromJson(const QJsonObject &object);
HistoryMessage historyMessageFromJson(const QJsonObject &object);

} // namespace brivane::client
