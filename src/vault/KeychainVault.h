#pragma once

#include "vault/AggregateVaultCodec.h"
#include "vault/KeyringAccess.h"

#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace brivane::host {

// The host's store of SSH credentials: one aggregate keychain item holding every connection's
// credential text, mirrored in memory for the life of the process, with read-only fall-backs to the
// aggregate items and per-connection items that earlier versions wrote.
class KeychainVault
{
public:
    static inline const QString VAULT_SERVICE = QStringLiteral("org.brivane.vault");
    static inline const QString VAULT_ACCOUNT = QStringLiteral("ssh-credentials");
    static inline const QStringList LEGACY_SERVICES = {QStringLiteral("org.corvane.vault"),
                                                       QStringLiteral("net.corvane.vault")};

    // Stores in order of preference; the first one that initialises is used.
    explicit KeychainVault(std::vector<std::shared_ptr<KeyringStore>> stores);

    // Host commands.
    Result<void> saveCredential(const QString &connectionId, const QString &credentialJson);
    Result<std::optional<QString>> loadCredential(const QString &connectionId);
    Result<void> removeCredential(const QString &connectionId);
    Result<quint32> migrateLegacyCredentials(const QStringList &connectionIds);

    // Routines under the commands.
    Result<KeyringStore *> initKeyringStore();
    Result<std::unique_ptr<KeyringItem>> keyringEntry(const QString &service, const QString &account);
    Result<CredentialMap> readAggregateVault();
    Result<void> writeAggregateVault(const CredentialMap &map);
    void deleteLegacyCredential(const QString &connectionId);

private:
    KeyringAccess m_keyring;

    // VAULT_CACHE: absent until the first read; afterwards what the aggregate item holds. The lock
    // is held only while the map is copied in or out, never across a keyring call.
    struct
    {
        std::mutex lock;
        std::optional<CredentialMap> map;
    } m_cache;
};

} // namespace brivane::host
