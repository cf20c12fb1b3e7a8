#pragma once

#include "vault/Credential.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace brivane::client {

// The service uses the same numbers.
enum class ConnectionStatus : int { DISCONNECTED = 0, CONNECTED = 1, CONNECTING = 2, FAILED = 3 };

// Records may carry other values; anything but PRIVATE_KEY is handled as a password connection.
enum class AuthType : int { PASSWORD = 1, PRIVATE_KEY = 2 };

inline bool usesPrivateKey(AuthType authType)
{
    return authType == AuthType::PRIVATE_KEY;
}

// The message key of a status ("connected", "connectionFailed", ...).
QString statusLabelKey(ConnectionStatus status);

// One SSH connection as the whole client sees it. Passwords and keys are never part of it.
struct ConnectionRecord
{
    QString id;
    QString name;
    QString host;
    int port = 22;
    QString username;
    AuthType authType = AuthType::PASSWORD;
    ConnectionStatus status = ConnectionStatus::DISCONNECTED;
    QJsonValue encrypted; // carried along, not used
    QString group = QStringLiteral("default");
    bool compression = false;
    bool strictHostKeyCheck = true;
    bool jumpEnabled = false;
    std::optional<QString> jumpConnectionId;
    int connectTimeout = 30;    // seconds
    int keepaliveInterval = 60; // seconds, 0 = off
    QString startupCommand;
    // The SHA256 fingerprint the service has pinned for this host and port, if any.
    std::optional<QString> hostKeyFingerprint;
    std::optional<qint64> createdAt; // ms since the epoch; absent when the service sent none we can read
    qint64 updatedAt = 0;            // ms since the epoch

    // From the service's record; group is the connection's entry of the group map, already normalised.
    static ConnectionRecord fromService(const QJsonObject &record, const QString &group, qint64 nowMs);

    bool operator==(const ConnectionRecord &) const = default;
};

// Nothing for an empty text: how jump host ids are compared and sent.
std::optional<QString> presentText(const QString &text);

// The labels the lists, the editor and the assistant show.
QString connectionDisplayName(const ConnectionRecord &connection);  // name, else user, else "SSH"
QString connectionEndpointLabel(const ConnectionRecord &connection); // "root · SSH 22"
QString connectionOptionLabel(const ConnectionRecord &connection);   // "web (root · SSH 22)"
QString connectionAddressLabel(const ConnectionRecord &connection);  // "root@host:22"

// What the connection editor produces; also the body of the test call.
struct ConnectionForm
{
    std::optional<QString> connectionId; // editing only
    QString connectionName;
    QString host;
    int port = 22;
    QString username;
    AuthType authType = AuthType::PASSWORD;
    std::optional<QString> password;
    std::optional<QString> privateKey;
    std::optional<QString> passphrase; // of an encrypted private key
    int connectTimeout = 30;    // seconds
    int keepaliveInterval = 60; // seconds, 0 = off
    QString startupCommand;     // left out when empty
    bool compression = false;
    bool strictHostKeyCheck = true;
    bool jumpEnabled = false;
    std::optional<QString> jumpConnectionId; // sent only with jumpEnabled
    std::optional<QString> jumpPassword;
    std::optional<QString> jumpPrivateKey;
    std::optional<QString> jumpPassphrase;
    std::optional<bool> rememberCredential; // absent counts as on

    // Every member that is set, secrets included.
    QJsonObject toJson() const;
    // Without password, private key, passphrase, remember flag and jump credentials: what create and update send.
    ConnectionForm withoutSecrets() const;
    QJsonObject toJsonWithoutSecrets() const { return withoutSecrets().toJson(); }
    // The part the credential vault keeps.
    CredentialForm credentialForm() const;
};

} // namespace brivane::client
