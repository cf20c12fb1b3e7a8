#pragma once

#include "bridge/HostBridge.h"
#include "vault/KeychainVault.h"
#include "vault/SecretServiceStore.h"
#include "vault/SessionTokenStore.h"
#include "vault/VaultCommands.h"

#include <memory>

namespace brivane::test {

// The desktop host's keychain side as a fresh process of the app has it: the vault and the session token
// over the real Secret Service, reached through the host bridge.
struct KeychainHost
{
    std::shared_ptr<host::SecretServiceStore> keyring = std::make_shared<host::SecretServiceStore>();
    host::KeychainVault vault {{keyring}};
    host::SessionTokenStore tokens {{keyring}};
    host::HostBridge bridge;

    KeychainHost()
    {
        host::registerVaultCommands(bridge, vault);
        host::registerSessionTokenCommands(bridge, tokens);
    }
};

} // namespace brivane::test
