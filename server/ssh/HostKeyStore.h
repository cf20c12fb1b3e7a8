#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brivane::server::ssh {

// Whose trust and which server: the scope keeps one user's trusted keys apart from another's.
struct HostKeyId
{
    std::string scope; // the user id
    std::string host; // lower case
    std::uint16_t port = 22;

    auto operator<=>(const HostKeyId &) const = default;
};

// Where trusted host key fingerprints ("SHA256:…", as OpenSSH prints them) are kept. Implementations must
// be safe to call from several threads at once.
class HostKeyStore
{
public:
    virtual ~HostKeyStore() = default;

    virtual std::optional<std::string> trustedFingerprint(const HostKeyId &id) const = 0;
    // Records (or replaces) the trusted fingerprint; false when it could not be stored.
    virtual bool trust(const HostKeyId &id, const std::string &fingerprint) = 0;
};

} // namespace brivane::server::ssh
