/*
 * Keeps one credential per connection id in a cache for the run and forwards saves, loads and
 * removals to the host's vault commands through the bridge. Every host call goes through call,
 * which fails when there is no bridge. unlessNoKeychain turns failed writes into success when the
 * keychain is unavailable, so the cache alone carries the credential. Saves and removals tell the
 * change listener after the host call. collectCredentials and restoreCredentials loop over the
 * single-id methods and stop at the first error.
 */
#include "vault/ClientCredentialVault.h"

#include "bridge/HostBridge.h"
#include "keychain/KeychainStatus.h"

#include <QJsonArray>

namespace brivane::client {
namespace {

const QString kConnectionId = QStringLiteral("connectionId");

} // namespace

ClientCredentialVault::ClientCredentialVault(host::HostBridge *bridge) : m_bridge(bridge) {}

Result<QJsonValue> ClientCredentialVault::call(const QString &command, const QJsonObject &args)
{
    if (!m_bridge)
        return fail(QStringLiteral("the keychain is only available in the desktop app"));
    return m_bridge->invoke(command, args);
}

bool ClientCredentialVault::keychainAvailable() const
{
    return KeychainStatus::query(m_bridge).available;
}

Result<void> ClientCredentialVault::unlessNoKeychain(Result<QJsonValue> answer) const
{
    // Short-circuiting means the keychain status is queried only after a failed call.
    if (answer || !keychainAvailable())
        return {};
    return std::move(answer).takeError();
}

bool ClientCredentialVault::hasCredentialInput(const CredentialForm &form)
{
    return !form.password.isEmpty() || !form.privateKey.isEmpty();
}

Result<void> ClientCredentialVault::saveConnectionCredential(const QString &connectionId, const CredentialForm &form)
{
    if (!hasCredentialInput(form))
        return {};
    Credential credential;
    credential.authType = form.authType;
    // An empty password or key stays absent, so toText omits it. A passphrase is kept only when a
    // private key is present.
    if (!form.password.isEmpty())
        credential.password = form.password;
    if (!form.privateKey.isEmpty()) {
        credential.privateKey = form.privateKey;
        if (!form.passphrase.isEmpty())
            credential.passphrase = form.passphrase;
    }
    m_cache.insert(connectionId, credential);

    // When remember is off, the save becomes a keychain removal, so an earlier remembered copy
    // does not outlive the choice; the cache still holds the new credential.
    const bool remember = form.rememberCredential.value_or(true);
    Result<void> saved = unlessNoKeychain(
        remember
            ? call(QStringLiteral("vault_save_credential"),
                   {{kConnectionId, connectionId}, {QStringLiteral("credentialJson"), credential.toText()}})
            : call(QStringLiteral("vault_remove_credential"), {{kConnectionId, connectionId}}));
    if (m_changeListener)
        m_changeListener(connectionId, false);
    return saved;
}

Result<std::optional<Credential>> ClientCredentialVault::loadConnectionCredential(const QString &connectionId)
{
    // A cached entry answers without asking the host, so for the rest of the run it takes
    // precedence over whatever the keychain holds.
    if (const auto cached = m_cache.constFind(connectionId); cached != m_cache.cend())
        return std::optional<Credential>(*cached);
    auto answer = call(QStringLiteral("vault_load_credential"), {{kConnectionId, connectionId}});
    // Without a usable keychain, a failed load means nothing is stored rather than an error.
    if (!answer && !keychainAvailable())
        return std::optional<Credential>();
    if (!answer)
        return std::move(answer).takeError();
    const QString text = answer->toString();
    // An empty string from the host means no credential is stored for this id.
    if (text.isEmpty())
        return std::optional<Credential>();
    auto credential = Credential::fromText(text);
    if (!credential)
        return std::move(credential).takeError();
    // Only text that parsed is cached; a damaged entry is asked for again on the next load.
    m_cache.insert(connectionId, *credential);
    return std::optional<Credential>(*credential);
}

Result<void> ClientCredentialVault::removeConnectionCredential(const QString &connectionId)
{
    // The cache entry is dropped first, so even when the keychain removal fails, the credential no
    // longer serves this run.
    m_cache.remove(connectionId);
    Result<void> removed =
        unlessNoKeychain(call(QStringLiteral("vault_remove_credential"), {{kConnectionId, connectionId}}));
    if (m_changeListener)
        m_changeListener(connectionId, true);
    return removed;
}

void ClientCredentialVault::migrateLegacyCredentials(const QStringList &connectionIds)
{
    if (!m_bridge || m_migrationStarted || connectionIds.isEmpty())
        return;
    // The flag is set before the call, and the call's result is discarded, so a failing migration
    // is not retried in this run.
    m_migrationStarted = true;
    (void)call(QStringLiteral("vault_migrate_legacy_credentials"),
               {{QStringLiteral("connectionIds"), QJsonArray::fromStringList(connectionIds)}});
}

Result<CredentialList> ClientCredentialVault::collectCredentials(const QStringList &connectionIds)
{
    CredentialList found;
    for (const QString &id : connectionIds) {
        auto credential = loadConnectionCredential(id);
        if (!credential)
            return std::move(credential).takeError();
        // Ids without a credential are skipped rather than treated as errors; the first load error
        // aborts the whole collection.
        if (*credential)
            found.append({id, **credential});
    }
    return found;
}

Result<void> ClientCredentialVault::restoreCredentials(const CredentialList &credentials, bool remember)
{
    for (const auto &[id, credential] : credentials) {
        // Entries saved before a failing one stay saved; the failure is returned as it is.
        auto saved = saveConnectionCredential(id, CredentialForm::from(credential, remember));
        if (!saved)
            return saved;
    }
    return {};
}

} // namespace brivane::client
