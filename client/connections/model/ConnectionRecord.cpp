/*
 * Converts service JSON into ConnectionRecord, formats records for display, and turns an edit form
 * into a request body. fromService fills each missing field with a fixed default and takes the
 * group from the caller, not from the record. ConnectionForm::toJson leaves out unset optionals.
 * withoutSecrets and credentialForm split the form into its non-secret part and its credentials.
 */
#include "model/ConnectionRecord.h"

#include "model/JsonFields.h"

#include <QDateTime>

namespace brivane::client {
namespace {

// Accepts milliseconds as a JSON number, with any fraction cut off, or ISO-8601 text with
// milliseconds; blank or unparsable text gives nothing.
std::optional<qint64> parseTime(const QJsonValue &value)
{
    if (value.isDouble())
        return qint64(value.toDouble());
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time.toMSecsSinceEpoch();
}

} // namespace

QString statusLabelKey(ConnectionStatus status)
{
    switch (status) {
    case ConnectionStatus::CONNECTED:
        return QStringLiteral("connected");
    case ConnectionStatus::CONNECTING:
        return QStringLiteral("connecting");
    case ConnectionStatus::FAILED:
        return QStringLiteral("connectionFailed");
    // Any other status value, including unknown ones, reads as disconnected.
    default:
        return QStringLiteral("disconnected");
    }
}

// Turns an empty string into nothing, so optional ids and fingerprints are either absent or
// non-empty.
std::optional<QString> presentText(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

ConnectionRecord ConnectionRecord::fromService(const QJsonObject &record, const QString &group, qint64 nowMs)
{
    ConnectionRecord connection;
    connection.id = json::textOf(record.value(QStringLiteral("connectionId")));
    connection.name = json::textOf(record.value(QStringLiteral("connectionName")));
    connection.host = json::textOf(record.value(QStringLiteral("host")));
    // Defaults when integerOf yields nothing: port 22, auth type 1, status 0, connect timeout 30
    // and keepalive 60.
    connection.port = json::integerOf(record.value(QStringLiteral("port"))).value_or(22);
    connection.username = json::textOf(record.value(QStringLiteral("username")));
    connection.authType = AuthType(json::integerOf(record.value(QStringLiteral("authType"))).value_or(1));
    connection.status = ConnectionStatus(json::integerOf(record.value(QStringLiteral("status"))).value_or(0));
    // Kept as the raw JSON value, whatever its type.
    connection.encrypted = record.value(QStringLiteral("encrypted"));
    connection.group = group;
    connection.compression = json::isTruthy(record.value(QStringLiteral("compression")));
    const QJsonValue strict = record.value(QStringLiteral("strictHostKeyCheck"));
    // Strict checking stays on unless the record holds the boolean false; a missing field, 0 or
    // the text "false" all leave it on.
    connection.strictHostKeyCheck = !(strict.isBool() && !strict.toBool());
    connection.jumpEnabled = json::isTruthy(record.value(QStringLiteral("jumpEnabled")));
    connection.jumpConnectionId = presentText(json::textOf(record.value(QStringLiteral("jumpConnectionId"))));
    connection.connectTimeout = json::integerOf(record.value(QStringLiteral("connectTimeout"))).value_or(30);
    connection.keepaliveInterval = json::integerOf(record.value(QStringLiteral("keepaliveInterval"))).value_or(60);
    connection.startupCommand = json::textOf(record.value(QStringLiteral("startupCommand")));
    connection.hostKeyFingerprint = presentText(json::textOf(record.value(QStringLiteral("hostKeyFingerprint"))));
    // A missing creation time stays absent, while a missing update time becomes nowMs.
    connection.createdAt = parseTime(record.value(QStringLiteral("createdAt")));
    connection.updatedAt = parseTime(record.value(QStringLiteral("updatedAt"))).value_or(nowMs);
    return connection;
}

QString connectionDisplayName(const ConnectionRecord &connection)
{
    const QString name = connection.name.trimmed();
    if (!name.isEmpty())
        return name;
    const QString user = connection.username.trimmed();
    // Falls back from the trimmed name to the trimmed user, then to "SSH".
    return user.isEmpty() ? QStringLiteral("SSH") : user;
}

QString connectionEndpointLabel(const ConnectionRecord &connection)
{
    // For example, user root on port 2222 gives "root · SSH 2222"; the host is not included.
    return connection.username + QStringLiteral(" · SSH ") + QString::number(connection.port);
}

QString connectionOptionLabel(const ConnectionRecord &connection)
{
    // For example, "web (root · SSH 22)".
    return connectionDisplayName(connection) + QStringLiteral(" (") + connectionEndpointLabel(connection) +
           QLatin1Char(')');
}

QString connectionAddressLabel(const ConnectionRecord &connection)
{
    // For example, "root@db:22"; the fields are used untrimmed, as stored.
    return connection.username + QLatin1Char('@') + connection.host + QLatin1Char(':') +
           QString::number(connection.port);
}

QJsonObject ConnectionForm::toJson() const
{
    QJsonObject body;
    // Left out entirely when unset.
    if (connectionId)
        body.insert(QStringLiteral("connectionId"), *connectionId);
    body.insert(QStringLiteral("connectionName"), connectionName);
    body.insert(QStringLiteral("host"), host);
    body.insert(QStringLiteral("port"), port);
    body.insert(QStringLiteral("username"), username);
    body.insert(QStringLiteral("authType"), int(authType));
    if (password)
        body.insert(QStringLiteral("password"), *password);
    if (privateKey)
        body.insert(QStringLiteral("privateKey"), *privateKey);
    if (passphrase)
        body.insert(QStringLiteral("passphrase"), *passphrase);
    body.insert(QStringLiteral("connectTimeout"), connectTimeout);
    body.insert(QStringLiteral("keepaliveInterval"), keepaliveInterval);
    // An empty startup command is left out instead of being sent as blank.
    if (!startupCommand.isEmpty())
        body.insert(QStringLiteral("startupCommand"), startupCommand);
    body.insert(QStringLiteral("compression"), compression);
    body.insert(QStringLiteral("strictHostKeyCheck"), strictHostKeyCheck);
    body.insert(QStringLiteral("jumpEnabled"), jumpEnabled);
    // The jump connection id is sent only while jumping is enabled, but the jump secrets below are
    // sent whenever they are set.
    if (jumpEnabled && jumpConnectionId)
        body.insert(QStringLiteral("jumpConnectionId"), *jumpConnectionId);
    if (jumpPassword)
        body.insert(QStringLiteral("jumpPassword"), *jumpPassword);
    if (jumpPrivateKey)
        body.insert(QStringLiteral("jumpPrivateKey"), *jumpPrivateKey);
    if (jumpPassphrase)
        body.insert(QStringLiteral("jumpPassphrase"), *jumpPassphrase);
    if (rememberCredential)
        body.insert(QStringLiteral("rememberCredential"), *rememberCredential);
    return body;
}

ConnectionForm ConnectionForm::withoutSecrets() const
{
    // Copies every field, then clears all seven credential fields and keeps jumpConnectionId.
    ConnectionForm form = *this;
    form.password.reset();
    form.privateKey.reset();
    form.passphrase.reset();
    form.rememberCredential.reset();
    form.jumpPassword.reset();
    form.jumpPrivateKey.reset();
    form.jumpPassphrase.reset();
    return form;
}

CredentialForm ConnectionForm::credentialForm() const
{
    CredentialForm form;
    form.authType = int(authType);
    // Unset secrets become empty strings; rememberCredential is passed through unchanged.
    form.password = password.value_or(QString());
    form.privateKey = privateKey.value_or(QString());
    form.passphrase = passphrase.value_or(QString());
    form.rememberCredential = rememberCredential;
    return form;
}

} // namespace brivane::client
