#pragma once

#include "ssh/HostKeyStore.h"
#include "store/TrustedHostKeyStore.h"

namespace brivane::server {

// The SSH layer's trusted host keys, kept in the database so that they outlive a restart.
class StoredHostKeys final : public ssh::HostKeyStore
{
public:
    explicit StoredHostKeys(TrustedHostKeyStore &store) : m_store(store) { }

    // When the stored key cannot be read, a fingerprint that matches no key is given, so that strict checking
    // refuses rather than trusting whatever the server presents.
    std::optional<std::string> trustedFingerprint(const ssh::HostKeyId &id) const override;
    bool trust(const ssh::HostKeyId &id, const std::string &fingerprint) override;

private:
    TrustedHostKeyStore &m_store;
};

} // namespace brivane::server
