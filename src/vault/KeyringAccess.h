#pragma once

#include "vault/KeyringStore.h"

#include <memory>
#include <vector>

namespace brivane::host {

// Chooses the keychain store and opens items in it. The choice is made anew before every item is
// opened, so a store that becomes available during the run is picked up.
class KeyringAccess
{
public:
    // Stores in order of preference; the first one that initialises is used.
    explicit KeyringAccess(std::vector<std::shared_ptr<KeyringStore>> stores);

    Result<KeyringStore *> initKeyringStore();
    // Opens the item readable after the first unlock and kept on this device; a store that does not
    // understand that policy opens it plainly.
    Result<std::unique_ptr<KeyringItem>> keyringEntry(const QString &service, const QString &account);

private:
    std::vector<std::shared_ptr<KeyringStore>> m_stores;
};

} // namespace brivane::host
