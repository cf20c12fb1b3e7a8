#pragma once

#include "model/ConnectionRecord.h"
#include "vault/Credential.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace brivane::client {

class ClientCredentialVault;

enum class EditorTab { Basic, Auth, Advanced };

// The names field errors are filed under.
namespace editorfield {
inline const QString NAME = QStringLiteral("name");
inline const QString HOST = QStringLiteral("host");
inline const QString PORT = QStringLiteral("port");
inline const QString USERNAME = QStringLiteral("username");
inline const QString PASSWORD = QStringLiteral("password");
inline const QString PRIVATE_KEY = QStringLiteral("privateKey");
inline const QString PASSPHRASE = QStringLiteral("passphrase");
inline const QString JUMP_CONNECTION_ID = QStringLiteral("jumpConnectionId");
} // namespace editorfield

// What the editor's controls hold. Typed values are kept as typed; trimming happens when a form is built.
struct ConnectionEditorFields
{
    QString name;
    QString host;
    int port = 22;
    QString username;
    AuthType authType = AuthType::PASSWORD;
    QString password;
    QString privateKey;
    QString passphrase; // of the typed private key, when it is encrypted
    bool rememberCredential = true;
    int connectTimeout = 30; // seconds
    int keepaliveInterval = 60; // seconds, 0 = off
    QString startupCommand;
    bool compression = false;
    bool strictHostKeyCheck = true;
    bool jumpEnabled = false;
    std::optional<QString> jumpConnectionId;
};

// The credentials a form may fall back on: the edited connection's and the jump host's, from the vault.
struct StoredCredentials
{
    std::optional<Credential> own;
    std::optional<Credential> jump;
};

// The connection editor without its widgets: the fields, the field errors (message keys by field name),
// the active tab, validation and the form a test or a save sends.
class ConnectionEditorState
{
public:
    static constexpr int MIN_CONNECT_TIMEOUT = 5;
    static constexpr int MAX_CONNECT_TIMEOUT = 120;
    static constexpr int CONNECT_TIMEOUT_STEP = 5;
    static constexpr int MAX_KEEPALIVE_INTERVAL = 300;
    static constexpr int KEEPALIVE_INTERVAL_STEP = 10;

    // Sets the fields for a new connection (nothing to edit) or for the record. The field errors stay
    // until the next validation.
    void open(const std::optional<ConnectionRecord> &editing);

    bool isEditing() const { return m_editing.has_value(); }
    const std::optional<ConnectionRecord> &editing() const { return m_editing; }

    ConnectionEditorFields fields;
    EditorTab activeTab = EditorTab::Basic;

    // The port field's text read as a whole number (leading digits, as typed); 22 when that gives no
    // number or 0. Out-of-range numbers are kept for validation to report.
    static int portFromText(const QString &text);
    void setPortText(const QString &text) { fields.port = portFromText(text); }

    // Whether a password or key must be typed: always for a new connection, and for an edited one whose
    // kind changes.
    bool credentialRequired() const;
    // A private key is being typed and it is protected by a passphrase.
    bool typedKeyIsEncrypted() const;

    // Replaces the field errors; on any error switches to the tab of the first group that has one.
    bool validate();
    const QHash<QString, QString> &errors() const { return m_errors; }
    QString error(const QString &field) const { return m_errors.value(field); }

    // Every connection the jump host may be chosen from: all but the edited one.
    QList<ConnectionRecord> jumpHostChoices(const QList<ConnectionRecord> &connections) const;

    // The vault's credentials the form may fall back on: the edited connection's (with includeOwn, in
    // editing mode) and the chosen jump host's (with includeJump). A credential the vault cannot read
    // counts as none.
    StoredCredentials loadStoredCredentials(ClientCredentialVault &vault, bool includeOwn,
                                            bool includeJump) const;
    // The form from the fields; blank password or key fields fall back on `stored`.
    ConnectionForm buildForm(const StoredCredentials &stored = {}) const;

private:
    std::optional<ConnectionRecord> m_editing;
    QHash<QString, QString> m_errors;
};

} // namespace brivane::client
