#pragma once

#include "vault/Credential.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QStringList>

#include <functional>

namespace brivane::host {
class HostBridge;
}

namespace brivane::client {

using CredentialList = QList<QPair<QString, Credential>>; // connection id -> credential, in order

// The client's side of the keychain vault: one credential per connection id, a cache for the run,
// and the host's vault commands underneath. Credentials belong to the device, not to an account, so
// the cache survives sign-out. Without a usable keychain the cache alone keeps them, for the run.
class ClientCredentialVault
{
public:
    // Without a bridge (outside the desktop host) every host command fails and no migration runs.
    explicit ClientCredentialVault(host::HostBridge *bridge);

    // Nothing happens for a form without a password or key. The cache is filled before the host is
    // called, so a credential whose keychain write failed still serves this run; without a usable
    // keychain that is all that happens, and no error is reported.
    Result<void> saveConnectionCredential(const QString &connectionId, const CredentialForm &form);
    static bool hasCredentialInput(const CredentialForm &form);
    // Without a usable keychain only the cache answers.
    Result<std::optional<Credential>> loadConnectionCredential(const QString &connectionId);
    Result<void> removeConnectionCredential(const QString &connectionId);
    // Whether credentials can be remembered beyond this run.
    bool keychainAvailable() const;
    // At most once per run, only in the desktop host and for a non-empty list; never fails.
    void migrateLegacyCredentials(const QStringList &connectionIds);
    Result<CredentialList> collectCredentials(const QStringList &connectionIds);
    Result<void> restoreCredentials(const CredentialList &credentials, bool remember = true);

    // Told the connection id after every save that stored a credential and every removal, whether or
    // not the keychain took the change: the cloud vault dates its entries by it.
    using ChangeListener = std::function<void(const QString &connectionId, bool removed)>;
    void setChangeListener(ChangeListener listener) { m_changeListener = std::move(listener); }

private:
    Result<QJsonValue> call(const QString &command, const QJsonObject &args);
    // A failed write or removal is no failure when there is no keychain to write to.
    Result<void> unlessNoKeychain(Result<QJsonValue> answer) const;

    host::HostBridge *m_bridge;
    QHash<QString, Credential> m_cache;
    bool m_migrationStarted = false;
    ChangeListener m_changeListener;
};

} // namespace brivane::client
