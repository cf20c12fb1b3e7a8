#pragma once

#include "http/Authenticator.h"
#include "store/TokenStore.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace brivane::server {

inline constexpr std::chrono::hours DefaultTokenLifetime {24 * 30};

struct IssuedToken
{
    std::string token; // shown once to its owner; only its SHA-256 is stored
    std::string tokenId;
    std::int64_t expiresAt = 0;
};

// Opaque bearer tokens: 32 random bytes in URL-safe Base64, kept in the store as SHA-256 hashes with an
// expiry and a revocation time.
class AccessTokens : public Authenticator
{
public:
    explicit AccessTokens(TokenStore &store, std::chrono::seconds lifetime = DefaultTokenLifetime)
        : m_store(store), m_lifetime(lifetime)
    {
    }

    Expected<IssuedToken> issue(const std::string &userId);
    Expected<void> revoke(const std::string &tokenId);
    Expected<std::optional<Caller>> authenticate(std::string_view bearerToken) const override;

    static std::string hashOf(std::string_view token);

private:
    TokenStore &m_store;
    std::chrono::seconds m_lifetime;
};

} // namespace brivane::server
