#pragma once

#include "ssh/HostKeyStore.h"

#include <map>
#include <mutex>

namespace brivane::server::ssh {

// Trusted host keys kept only for the life of the process (tests, or a server without storage).
class MemoryHostKeyStore final : public HostKeyStore
{
public:
    std::optional<std::string> trustedFingerprint(const HostKeyId &id) const override;
    bool trust(const HostKeyId &id, const std::string &fingerprint) override;

private:
    mutable std::mutex m_mutex;
    std::map<HostKeyId, std::string> m_fingerprints;
};

} // namespace brivane::server::ssh
