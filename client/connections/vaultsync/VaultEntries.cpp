#include "VaultEntries.h"

namespace brivane::client {

VaultMerge mergeVaultEntries(const VaultEntries &here, const VaultEntries &cloud)
{
    VaultMerge result;
    result.merged = here;
    for (auto it = cloud.cbegin(); it != cloud.cend(); ++it) {
        const auto mine = here.constFind(it.key());
        if (mine != here.cend() && mine->updatedAt >= it->updatedAt)
            continue;
        result.merged.insert(it.key(), *it);
        const bool sameCredential = mine != here.cend() && mine->credential == it->credential;
        // A deletion the device has never held a credential for needs no work here, only the record.
        const bool nothingToRemove = mine == here.cend() && it->deleted();
        if (!sameCredential && !nothingToRemove)
            result.toApplyHere.insert(it.key(), *it);
    }
    return result;
}

} // namespace brivane::client
