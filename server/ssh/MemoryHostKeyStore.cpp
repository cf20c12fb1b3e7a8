/*
 * Keeps trusted fingerprints in a map guarded by one mutex. trust replaces any earlier fingerprint
 * for the same id and always reports success.
 */
#include "ssh/MemoryHostKeyStore.h"

namespace brivane::server::ssh {

std::optional<std::string> MemoryHostKeyStore::trustedFingerprint(const HostKeyId &id) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_fingerprints.find(id);
    if (found == m_fingerprints.end())
        return std::nullopt;
    return found->second;
}

bool MemoryHostKeyStore::trust(const HostKeyId &id, const std::string &fingerprint)
{
    std::lock_guard lock(m_mutex);
    m_fingerprints[id] = fingerprint;
    return true;
}

} // namespace brivane::server::ssh
