#pragma once

#include "vault/Credential.h"

#include <QMap>
#include <QString>

#include <optional>

namespace brivane::client {

// One connection's credential as the cloud vault keeps it. An entry without a credential is a deletion,
// kept so that an older copy elsewhere cannot bring the credential back.
struct VaultEntry
{
    qint64 updatedAt = 0; // ms since the epoch: when the credential was last saved or removed
    std::optional<Credential> credential;

    bool deleted() const { return !credential.has_value(); }
    bool operator==(const VaultEntry &) const = default;
};

using VaultEntries = QMap<QString, VaultEntry>; // connection id -> entry

struct VaultMerge
{
    VaultEntries merged;
    // The entries of `merged` that differ from this device's: what this device must save or remove.
    VaultEntries toApplyHere;
};

// Per connection id the newer entry wins, a deletion as much as a credential; on a tie this device's
// entry stays.
VaultMerge mergeVaultEntries(const VaultEntries &here, const VaultEntries &cloud);

} // namespace brivane::client
