/*
 * Converts a VaultPayload to and from the JSON that the cloud vault encrypts. toJson writes
 * connection summaries, a credentials object holding only the live credentials, and an entries
 * object giving each id its time plus a deletion mark. fromJson rebuilds entries from both
 * objects: each credential becomes a live entry, and an id marked deleted becomes a deletion only
 * when no credential exists for it. A credential that is not an object, or that does not parse,
 * rejects the whole payload, while missing summary fields take defaults.
 */
#include "VaultPayload.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace brivane::client {

namespace {

const QString CREDENTIALS = QStringLiteral("credentials");
const QString ENTRIES = QStringLiteral("entries");
const QString UPDATED_AT = QStringLiteral("updatedAt");
const QString DELETED = QStringLiteral("deleted");

QJsonObject credentialObject(const Credential &credential)
{
    // The credential's own text is parsed back so that it nests as a JSON object rather than as a
    // quoted string; text that is not an object becomes an empty object.
    return QJsonDocument::fromJson(credential.toText().toUtf8()).object();
}

QJsonObject connectionSummary(const ConnectionRecord &connection)
{
    return {{QStringLiteral("connectionId"), connection.id},
            {QStringLiteral("connectionName"), connection.name},
            {QStringLiteral("host"), connection.host},
            {QStringLiteral("port"), connection.port},
            {QStringLiteral("username"), connection.username},
            {QStringLiteral("authType"), int(connection.authType)}};
}

} // namespace

QByteArray VaultPayload::toJson() const
{
    QJsonArray summaries;
    for (const ConnectionRecord &connection : connections)
        summaries.append(connectionSummary(connection));
    QJsonObject credentials;
    QJsonObject times;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        // Every entry gets a time, while a deletion carries only its time and the mark, with no
        // credential.
        QJsonObject time {{UPDATED_AT, double(it->updatedAt)}};
        if (it->credential)
            credentials.insert(it.key(), credentialObject(*it->credential));
        else
            time.insert(DELETED, true);
        times.insert(it.key(), time);
    }
    const QJsonObject payload {{QStringLiteral("version"), VERSION},
                               {QStringLiteral("exportedAt"), exportedAt},
                               {QStringLiteral("connections"), summaries},
                               {CREDENTIALS, credentials},
                               {ENTRIES, times}};
    return QJsonDocument(payload).toJson(QJsonDocument::Compact);
}

Result<VaultPayload> VaultPayload::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return fail(QStringLiteral("The cloud vault is damaged"));
    const QJsonObject object = document.object();
    VaultPayload payload;
    payload.exportedAt = object.value(QStringLiteral("exportedAt")).toString();
    // This is the fallback time for credentials that have no time of their own in entries.
    const qint64 exported = QDateTime::fromString(payload.exportedAt, Qt::ISODateWithMs).toMSecsSinceEpoch();
    for (const QJsonValue &each : object.value(QStringLiteral("connections")).toArray()) {
        const QJsonObject summary = each.toObject();
        ConnectionRecord connection;
        connection.id = summary.value(QStringLiteral("connectionId")).toString();
        connection.name = summary.value(QStringLiteral("connectionName")).toString();
        connection.host = summary.value(QStringLiteral("host")).toString();
        // Missing or non-numeric summary fields fall back to defaults instead of failing the
        // payload.
        connection.port = summary.value(QStringLiteral("port")).toInt(22);
        connection.username = summary.value(QStringLiteral("username")).toString();
        connection.authType = AuthType(summary.value(QStringLiteral("authType")).toInt(1));
        payload.connections.append(connection);
    }
    const QJsonObject times = object.value(ENTRIES).toObject();
    const QJsonObject credentials = object.value(CREDENTIALS).toObject();
    for (auto it = credentials.constBegin(); it != credentials.constEnd(); ++it) {
        // One bad credential fails the whole payload instead of being skipped.
        if (!it->isObject())
            return fail(QStringLiteral("The cloud vault is damaged"));
        auto credential = Credential::fromText(
            QString::fromUtf8(QJsonDocument(it->toObject()).toJson(QJsonDocument::Compact)));
        if (!credential)
            return fail(QStringLiteral("The cloud vault is damaged"));
        // For example, a credential with no number under entries takes the exportedAt time in
        // milliseconds.
        const QJsonValue time = times.value(it.key()).toObject().value(UPDATED_AT);
        payload.entries.insert(it.key(), {time.isDouble() ? qint64(time.toDouble()) : exported, *credential});
    }
    for (auto it = times.constBegin(); it != times.constEnd(); ++it) {
        const QJsonObject time = it->toObject();
        // When an id has both a credential and a deletion mark, the credential stays. A deletion
        // without a time reads as 0, so in mergeVaultEntries any entry this device holds for that
        // id wins the tie or is newer.
        if (time.value(DELETED).toBool() && !credentials.contains(it.key()))
            payload.entries.insert(it.key(), {qint64(time.value(UPDATED_AT).toDouble()), std::nullopt});
    }
    return payload;
}

} // namespace brivane::client
