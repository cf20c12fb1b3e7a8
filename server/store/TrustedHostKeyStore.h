#pragma once

#include "core/Expected.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brivane::server {

// The SSH host key fingerprints each user trusts, per host and port.
class TrustedHostKeyStore
{
public:
    virtual ~TrustedHostKeyStore() = default;
    virtual Expected<std::optional<std::string>> fingerprint(std::string_view userId, std::string_view host,
                                                             int port) = 0;
    // Records the fingerprint, replacing the one trusted before.
    virtual Expected<void> trust(std::string_view userId, std::string_view host, int port,
                                 std::string_view fingerprint, std::int64_t now) = 0;
};

} // namespace brivane::server
