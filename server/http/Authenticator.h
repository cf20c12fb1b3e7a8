#pragma once

#include "core/Expected.h"

#include <optional>
#include <string>
#include <string_view>

namespace brivane::server {

// Who sent an authenticated request.
struct Caller
{
    std::string userId;
    std::string tokenId; // the access token's record id (never the token), e.g. to revoke it
};

// Turns a bearer token into its caller. nullopt: the token is unknown, expired or revoked (HTTP 401).
// A Failure: the check itself could not be made (HTTP 500, so a database hiccup never signs anybody out).
class Authenticator
{
public:
    virtual ~Authenticator() = default;
    virtual Expected<std::optional<Caller>> authenticate(std::string_view bearerToken) const = 0;
};

} // namespace brivane::server
