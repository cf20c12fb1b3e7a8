#pragma once

#include "audit/AuditLog.h"
#include "http/Router.h"
#include "store/VaultStore.h"

namespace brivane::server {

inline constexpr std::size_t MaxVaultBlobBytes = 4 * 1024 * 1024;
inline constexpr std::size_t MaxDeviceKeysPerUser = 100;

// GET and PUT /api/v1/credential_vault (the caller's one encrypted vault record; data null when none) and
// PUT /api/v1/credential_vault/keys/me (the caller's device public keys). The blob is stored as sent and
// never read. A PUT with `expectedRevision` stores only on top of that revision; otherwise it answers code
// VAULT_CONFLICT with the stored record as data.
void addVaultRoutes(Router &router, VaultStore &vaults, AuditLog &auditLog);

} // namespace brivane::server
