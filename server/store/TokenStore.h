#pragma once

#include "core/Expected.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brivane::server {

struct AccessTokenRecord
{
    std::string id;
    std::string tokenHash; // SHA-256 of the token; the token itself is never stored
    std::string userId;
    std::int64_t createdAt = 0;
    std::int64_t expiresAt = 0;
};

struct TokenOwner
{
    std::string tokenId;
    std::string userId;
};

class TokenStore
{
public:
    virtual ~TokenStore() = default;
    virtual Expected<void> insert(const AccessTokenRecord &token) = 0;
    // The owner of a token that is neither expired nor revoked and whose account is active.
    virtual Expected<std::optional<TokenOwner>> findValid(std::string_view tokenHash, std::int64_t now) = 0;
    virtual Expected<void> revoke(std::string_view tokenId, std::int64_t now) = 0;
    virtual Expected<void> deleteExpiredBefore(std::int64_t time) = 0;
};

} // namespace brivane::server
