/*
 * Wraps the service's agent endpoints in coroutines over the shared ApiClient: each query awaits
 * one GET or POST, checks the envelope, and maps its data through the AgentWire converters. A
 * failed envelope is logged through logFailure and becomes an empty list, std::nullopt or false,
 * so callers never receive an error object. Streaming runs work differently: streamAgentRun hands
 * the request to a RunStreamReader parented to the ApiClient and returns at once with a cancel
 * closure. Creation, listing, single lookup and message history all share the sessions collection
 * path.
 */
#include "agentapi/AgentApi.h"

#include "agentapi/AgentWire.h"
#include "api/ApiClient.h"
#include "i18n/LanguageStore.h"
#include "model/JsonFields.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

namespace brivane::client {

namespace {

// Base of every session URL; a lookup appends "/<id>" and history appends "/<id>/messages".
const QString SESSIONS_PATH = QStringLiteral("/api/v1/agent-sessions");

// Logs only the envelope's info text under the call's name; the caller still chooses which empty
// result to return.
void logFailure(const QString &call, const ApiEnvelope &envelope)
{
    qWarning().noquote() << QStringLiteral("[agentApi] %1 failed:").arg(call) << envelope.info;
}

} // namespace

QCoro::Task<QList<AgentInfo>> AgentApi::queryAgentList()
{
    const ApiEnvelope envelope = co_await m_api.apiGet(QStringLiteral("/api/v1/agents"));
    if (!envelope.ok()) {
        logFailure(QStringLiteral("queryAgentList"), envelope);
        co_return {};
    }
    QList<AgentInfo> agents;
    for (const QJsonValue &entry : envelope.data.toArray()) {
        const QJsonObject object = entry.toObject();
        // Only an explicit false drops an agent. A missing or non-boolean "enabled" keeps it,
        // which is why the value is compared with QJsonValue(false) instead of read with toBool().
        if (object.value(QStringLiteral("enabled")) == QJsonValue(false))
            continue;
        agents.append(agentInfoFromJson(object));
    }
    co_return agents;
}

QCoro::Task<std::optional<QString>> AgentApi::createSession(QString agentType)
{
    QJsonObject body;
    body.insert(QStringLiteral("agentType"), agentType);
    const ApiEnvelope envelope = co_await m_api.apiPost(SESSIONS_PATH, QJsonValue(body));
    if (!envelope.ok()) {
        logFailure(QStringLiteral("createSession"), envelope);
        co_return std::nullopt;
    }
    // The id may arrive as a JSON number or a string; a number such as 42 is turned into the text
    // "42", so the caller gets a string id either way.
    const QJsonValue id = envelope.data.toObject().value(QStringLiteral("id"));
    if (id.isDouble())
        co_return QString::number(qint64(id.toDouble()));
    // A missing, non-string or empty id counts as a failure even though the request succeeded, and
    // it is not logged.
    if (!id.isString() || id.toString().isEmpty())
        co_return std::nullopt;
    co_return id.toString();
}

QCoro::Task<QList<ChatSessionSummary>> AgentApi::queryChatSessions(QString agentType, int limit)
{
    QueryMap query;
    // The limit travels as a string query value, and the agent type is sent even when it is empty.
    query.append({QStringLiteral("limit"), QJsonValue(QString::number(limit))});
    query.append({QStringLiteral("agentType"), QJsonValue(agentType)});
    const ApiEnvelope envelope = co_await m_api.apiGet(SESSIONS_PATH, query);
    if (!envelope.ok()) {
        logFailure(QStringLiteral("queryChatSessions"), envelope);
        co_return {};
    }
    QList<ChatSessionSummary> sessions;
    for (const QJsonValue &entry : envelope.data.toArray())
        sessions.append(sessionSummaryFromJson(entry.toObject()));
    co_return sessions;
}

QCoro::Task<std::optional<ChatSessionSummary>> AgentApi::queryChatSession(QString sessionId)
{
    const ApiEnvelope envelope = co_await m_api.apiGet(SESSIONS_PATH + QLatin1Char('/') + sessionId);
    // A successful envelope whose data is not an object is logged and treated like a failed call.
    if (!envelope.ok() || !envelope.data.isObject()) {
        logFailure(QStringLiteral("queryChatSession"), envelope);
        co_return std::nullopt;
    }
    co_return sessionSummaryFromJson(envelope.data.toObject());
}

QCoro::Task<QList<HistoryMessage>> AgentApi::queryChatMessages(QString sessionId, QString agentType,
                                                               int limit)
{
    QueryMap query;
    query.append({QStringLiteral("agentType"), QJsonValue(agentType)});
    query.append({QStringLiteral("limit"), QJsonValue(QString::number(limit))});
    const ApiEnvelope envelope = co_await m_api.apiGet(
        SESSIONS_PATH + QLatin1Char('/') + sessionId + QStringLiteral("/messages"), query);
    if (!envelope.ok()) {
        logFailure(QStringLiteral("queryChatMessages"), envelope);
        co_return {};
    }
    QList<HistoryMessage> messages;
    for (const QJsonValue &entry : envelope.data.toArray())
        messages.append(historyMessageFromJson(entry.toObject()));
    co_return messages;
}

QCoro::Task<bool> AgentApi::cancelRunStream(QString agentType, QString sessionId)
{
    QJsonObject body;
    body.insert(QStringLiteral("agentType"), agentType);
    body.insert(QStringLiteral("sessionId"), sessionId);
    const ApiEnvelope envelope =
        co_await m_api.apiPost(QStringLiteral("/api/v1/agent-runs/stream/cancel"), QJsonValue(body));
    // True only when the call succeeded and json::isTruthy accepts the data; a successful call
    // whose data says otherwise gives false without a log line.
    co_return envelope.ok() && json::isTruthy(envelope.data);
}

AgentApi::Cancel AgentApi::streamAgentRun(const QString &agentType, const QString &sessionId,
                                          const QString &message, RunCallbacks callbacks,
                                          const std::optional<QString> &terminalSessionId,
                                          const QString &language)
{
    QString preferred = language;
    // Fallback order: the caller's language, then the current LanguageStore language, then "en-US"
    // when no store exists.
    if (preferred.isEmpty())
        preferred = LanguageStore::current() ? LanguageStore::current()->language() : QStringLiteral("en-US");
    // The reader takes the ApiClient as its QObject parent and deletes itself once it ends, so
    // this method keeps no owning pointer to it.
    auto *reader = new RunStreamReader(m_api, {agentType, sessionId, message, terminalSessionId, preferred},
                                       std::move(callbacks), m_streamIdleLimitMs, &m_api);
    reader->start();
    // QPointer becomes null once the reader is deleted, so calling the returned cancel after the
    // run has ended, or calling it twice, does nothing.
    return [reader = QPointer<RunStreamReader>(reader)] {
        if (reader)
            reader->cancel();
    };
}

} // namespace brivane::client
