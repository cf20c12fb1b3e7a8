/*
 * Keeps the connection editor's fields and errors apart from its widgets and turns them into the
 * form a test or a save sends. open() resets every field to its default before copying the
 * record's settings, and validate() files message keys under field names and picks the tab to
 * show. buildForm() merges the fields with the vault credentials that loadStoredCredentials()
 * fetched, and typed secrets take precedence over stored ones. Fields are used as typed until
 * buildForm() trims the name, host and username.
 */
#include "editor/ConnectionEditorState.h"

#include "vault/ClientCredentialVault.h"
#include "vault/KeyEncryption.h"

#include <algorithm>

namespace brivane::client {
namespace {

// The port used whenever the typed text yields no number, or yields zero.
constexpr int DEFAULT_PORT = 22;

// Unwraps the vault's result, dereferencing it only when the load succeeded.
std::optional<Credential> loadOrNothing(ClientCredentialVault &vault, const QString &id)
{
    auto loaded = vault.loadConnectionCredential(id);
    if (!loaded)
        return std::nullopt;
    return *loaded;
}

// Picks the tab of the first group with an error, checked in tab order. Errors on host and
// password give Basic. An error only on the jump host gives Advanced, as does any field name
// outside the first two groups.
EditorTab tabOf(const QHash<QString, QString> &errors)
{
    using namespace editorfield;
    const auto any = [&errors](std::initializer_list<QString> names) {
        return std::any_of(names.begin(), names.end(),
                           [&errors](const QString &name) { return errors.contains(name); });
    };
    if (any({NAME, HOST, PORT}))
        return EditorTab::Basic;
    if (any({USERNAME, PASSWORD, PRIVATE_KEY, PASSPHRASE}))
        return EditorTab::Auth;
    return EditorTab::Advanced;
}

} // namespace

void ConnectionEditorState::open(const std::optional<ConnectionRecord> &editing)
{
    m_editing = editing;
    activeTab = EditorTab::Basic;
    // Default-constructed, so the typed password, key and passphrase and the remember choice are
    // reset on every opening, for records and new connections alike.
    ConnectionEditorFields opened;
    if (editing) {
        opened.name = editing->name;
        opened.host = editing->host;
        opened.port = editing->port;
        opened.username = editing->username;
        // Normalised to one of the two kinds the form offers.
        opened.authType = usesPrivateKey(editing->authType) ? AuthType::PRIVATE_KEY : AuthType::PASSWORD;
        // Each connection brings its own time-outs and start-up command, never the last host's.
        opened.connectTimeout = editing->connectTimeout;
        opened.keepaliveInterval = editing->keepaliveInterval;
        opened.startupCommand = editing->startupCommand;
        opened.compression = editing->compression;
        opened.strictHostKeyCheck = editing->strictHostKeyCheck;
        opened.jumpEnabled = editing->jumpEnabled;
        opened.jumpConnectionId = editing->jumpConnectionId;
    }
    fields = opened;
}

int ConnectionEditorState::portFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Reads an optional sign, then digits. "8022x" gives 8022, and "-5" gives -5 for validation to
    // reject. "0", "" and "abc" give 22, and "99999999999" is held at 1,000,000,000, which
    // validation reports as invalidPort.
    qsizetype i = 0;
    bool negative = false;
    if (i < trimmed.size() && (trimmed.at(i) == QLatin1Char('-') || trimmed.at(i) == QLatin1Char('+'))) {
        negative = trimmed.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 number = 0;
    bool anyDigit = false;
    // The ASCII check ends the number at digits from other scripts, which isDigit accepts.
    for (; i < trimmed.size() && trimmed.at(i).isDigit() && trimmed.at(i).unicode() < 128; ++i) {
        anyDigit = true;
        // Anything this long is out of range anyway; stop before it overflows.
        number = std::min<qint64>(number * 10 + trimmed.at(i).digitValue(), 1'000'000'000);
    }
    if (!anyDigit || number == 0)
        return DEFAULT_PORT;
    return int(negative ? -number : number);
}

bool ConnectionEditorState::credentialRequired() const
{
    if (!m_editing)
        return true;
    // An edited connection keeps its stored credential while the kind stays the same, so blank
    // fields pass then. Switching from password to key, or back, needs the new secret typed.
    return usesPrivateKey(fields.authType) != usesPrivateKey(m_editing->authType);
}

bool ConnectionEditorState::typedKeyIsEncrypted() const
{
    return usesPrivateKey(fields.authType) && !fields.privateKey.trimmed().isEmpty() &&
        isEncryptedPrivateKey(fields.privateKey);
}

bool ConnectionEditorState::validate()
{
    using namespace editorfield;
    QHash<QString, QString> errors;
    if (fields.name.trimmed().isEmpty())
        errors.insert(NAME, QStringLiteral("connectionNameRequired"));
    if (fields.host.trimmed().isEmpty())
        errors.insert(HOST, QStringLiteral("hostAddressRequired"));
    if (fields.username.trimmed().isEmpty())
        errors.insert(USERNAME, QStringLiteral("usernameRequired"));
    if (credentialRequired()) {
        // The password is checked untrimmed, so one made only of spaces counts; the key must have
        // non-space text.
        if (!usesPrivateKey(fields.authType) && fields.password.isEmpty())
            errors.insert(PASSWORD, QStringLiteral("passwordRequired"));
        if (usesPrivateKey(fields.authType) && fields.privateKey.trimmed().isEmpty())
            errors.insert(PRIVATE_KEY, QStringLiteral("privateKeyRequired"));
    }
    // Checked even when no credential is required, since any typed encrypted key needs its
    // passphrase.
    if (typedKeyIsEncrypted() && fields.passphrase.isEmpty())
        errors.insert(PASSPHRASE, QStringLiteral("keyPassphraseRequired"));
    // Runs on the value setPortText stored, so typed text such as "-5" or "70000" is caught here.
    if (fields.port < 1 || fields.port > 65535)
        errors.insert(PORT, QStringLiteral("invalidPort"));
    if (fields.jumpEnabled) {
        if (!fields.jumpConnectionId)
            errors.insert(JUMP_CONNECTION_ID, QStringLiteral("jumpHostRequired"));
        else if (m_editing && *fields.jumpConnectionId == m_editing->id)
            errors.insert(JUMP_CONNECTION_ID, QStringLiteral("jumpHostCannotSelf"));
    }

    // Replaces the old errors outright. activeTab changes only on failure, so a passing validation
    // leaves the user on their tab.
    m_errors = errors;
    if (errors.isEmpty())
        return true;
    activeTab = tabOf(errors);
    return false;
}

QList<ConnectionRecord>
ConnectionEditorState::jumpHostChoices(const QList<ConnectionRecord> &connections) const
{
    QList<ConnectionRecord> choices;
    for (const ConnectionRecord &connection : connections) {
        // A new connection has no id to exclude, so every connection is a choice.
        if (!m_editing || connection.id != m_editing->id)
            choices.append(connection);
    }
    return choices;
}

StoredCredentials ConnectionEditorState::loadStoredCredentials(ClientCredentialVault &vault, bool includeOwn,
                                                               bool includeJump) const
{
    StoredCredentials stored;
    if (includeOwn && m_editing)
        stored.own = loadOrNothing(vault, m_editing->id);
    // The jump credential is read only while the switch is on and a host is chosen.
    if (includeJump && fields.jumpEnabled && fields.jumpConnectionId)
        stored.jump = loadOrNothing(vault, *fields.jumpConnectionId);
    return stored;
}

ConnectionForm ConnectionEditorState::buildForm(const StoredCredentials &stored) const
{
    ConnectionForm form;
    if (m_editing)
        form.connectionId = m_editing->id;
    form.connectionName = fields.name.trimmed();
    form.host = fields.host.trimmed();
    form.port = fields.port;
    form.username = fields.username.trimmed();
    form.authType = usesPrivateKey(fields.authType) ? AuthType::PRIVATE_KEY : AuthType::PASSWORD;

    // The key comes from the typed text first, then from the stored key with its stored
    // passphrase, and is an empty key otherwise. A typed key carries a passphrase only when it is
    // encrypted and one was typed.
    if (usesPrivateKey(form.authType)) {
        if (!fields.privateKey.trimmed().isEmpty()) {
            form.privateKey = fields.privateKey;
            if (typedKeyIsEncrypted() && !fields.passphrase.isEmpty())
                form.passphrase = fields.passphrase;
        } else if (stored.own && stored.own->privateKey) {
            form.privateKey = *stored.own->privateKey;
            form.passphrase = stored.own->passphrase;
        } else {
            form.privateKey = QString();
        }
    } else if (!fields.password.isEmpty()) {
        form.password = fields.password;
    } else {
        form.password = stored.own ? stored.own->password.value_or(QString()) : QString();
    }

    form.connectTimeout = fields.connectTimeout;
    form.keepaliveInterval = fields.keepaliveInterval;
    form.startupCommand = fields.startupCommand;
    form.compression = fields.compression;
    form.strictHostKeyCheck = fields.strictHostKeyCheck;
    form.jumpEnabled = fields.jumpEnabled;
    // A chosen jump host is dropped while the switch is off, so turning the switch off needs no
    // clearing.
    if (fields.jumpEnabled)
        form.jumpConnectionId = fields.jumpConnectionId;
    // Copied whenever stored.jump holds a credential, whatever the switch says; the jump
    // passphrase goes along only with a jump key.
    if (stored.jump) {
        form.jumpPassword = stored.jump->password;
        form.jumpPrivateKey = stored.jump->privateKey;
        if (stored.jump->privateKey)
            form.jumpPassphrase = stored.jump->passphrase;
    }
    form.rememberCredential = fields.rememberCredential;
    return form;
}

} // namespace brivane::client
