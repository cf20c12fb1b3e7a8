/*
 * Adapts the SSH layer's host-key lookups and saves to the user-scoped TrustedHostKeyStore,
 * logging every store failure.
 */
#include "StoredHostKeys.h"

#include "core/Log.h"
#include "core/Time.h"

namespace brivane::server {

namespace {

constexpr const char *UnreadableFingerprint = "(the trusted host key could not be read)";

} // namespace

std::optional<std::string> StoredHostKeys::trustedFingerprint(const ssh::HostKeyId &id) const
{
    auto found = m_store.fingerprint(id.scope, id.host, id.port);
    if (!found) {
        log::error("host_key_read_failed", {{"user", id.scope}, {"error", found.error().message}});
        return std::string(UnreadableFingerprint);
    }
    // A successful read passes the store's answer through unchanged.
    return *found;
}

bool StoredHostKeys::trust(const ssh::HostKeyId &id, const std::string &fingerprint)
{
    auto saved = m_store.trust(id.scope, id.host, id.port, fingerprint, nowMicros());
    // A failed save is logged and reported as false, leaving the key untrusted.
    if (!saved) {
        log::error("host_key_write_failed", {{"user", id.scope}, {"error", saved.error().message}});
        return false;
    }
    return true;
}

} // namespace brivane::server
