#pragma once

namespace brivane::host {

class HostBridge;
class KeychainVault;

// vault_save_credential, vault_load_credential, vault_remove_credential,
// vault_migrate_legacy_credentials and keychain_status on the bridge; the vault must outlive the bridge.
void registerVaultCommands(HostBridge &bridge, KeychainVault &vault);

} // namespace brivane::host
