#pragma once

#include "vault/KeyringAccess.h"

#include <optional>

namespace brivane::host {

// The client's access token in the keychain, so that a sign-in survives a restart without the token
// ever resting in plain storage.
class SessionTokenStore
{
public:
    static inline const QString SERVICE = QStringLiteral("org.brivane.session");
    static inline const QString ACCOUNT = QStringLiteral("access-token");

    explicit SessionTokenStore(std::vector<std::shared_ptr<KeyringStore>> stores);

    // Nothing when no token is stored (or it cannot be read); an error when no store can be used.
    Result<std::optional<QString>> load();
    Result<void> save(const QString &token);
    // Removing a token that is not there is not an error.
    Result<void> clear();

private:
    KeyringAccess m_keyring;
};

// session_token_load, session_token_save and session_token_clear on the bridge.
class HostBridge;
void registerSessionTokenCommands(HostBridge &bridge, SessionTokenStore &store);

} // namespace brivane::host
