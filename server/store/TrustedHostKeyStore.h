#pragma once

#include "core/Expected.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::server {

struct TrustedHostKey
{
    std::string host;
    int port = 22;
    std::string fingerprint;
};

// The SSH host key fingerprints each user trusts, per host and port.
class TrustedHostKeyStore
{
public:
    virtual ~TrustedHostKeyStore() = default;
    // Every key the user trusts, in no particular order.
    virtual Expected<std::vector<TrustedHostKey>> fingerprints(std::string_view userId) = 0;
    virtual Expected<std::optional<std::string>> fingerprint(std::string_view userId, std::string_view host,
                                                             int port) = 0;
    // Records the fingerprint, replacing the one trusted before.
    virtual Expected<void> trust(std::string_view userId, std::string_view host, int port,
                                 std::string_view fingerprint, std::int64_t now) = 0;
    // Removes the key trusted for the host and port, so that the next connect trusts on first use again;
    // whether there was one.
    virtual Expected<bool> forget(std::string_view userId, std::string_view host, int port) = 0;
};

} // namespace brivane::server
