/*
 * Issues, revokes and checks bearer tokens. issue stores only hashOf(token) with an expiry, and
 * authenticate hashes the presented token the same way to ask the store, at the current time, for
 * a matching valid record. Text that cannot be a token issued here is turned away before the store
 * is asked.
 */
#include "AccessTokens.h"

#include "core/Random.h"
#include "core/Sodium.h"
#include "core/Time.h"

namespace brivane::server {

namespace {

constexpr std::size_t TokenBytes = 32;
constexpr std::size_t MaxTokenText = 256;

bool plausibleToken(std::string_view token)
{
    // Only URL-safe Base64 characters pass, at most 256 of them.
    if (token.empty() || token.size() > MaxTokenText)
        return false;
    for (char c : token) {
        const bool urlSafe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_';
        if (!urlSafe)
            return false;
    }
    return true;
}

} // namespace

std::string AccessTokens::hashOf(std::string_view token)
{
    return sha256Hex(token);
}

Expected<IssuedToken> AccessTokens::issue(const std::string &userId)
{
    const std::int64_t now = nowMicros();
    IssuedToken issued;
    issued.token = randomUrlSafeToken(TokenBytes);
    issued.tokenId = newUuid();
    // m_lifetime in seconds becomes microseconds to match nowMicros. The default 30 days is
    // 2,592,000,000,000 µs.
    issued.expiresAt = now + std::chrono::duration_cast<std::chrono::microseconds>(m_lifetime).count();
    AccessTokenRecord record {issued.tokenId, hashOf(issued.token), userId, now, issued.expiresAt};
    if (auto stored = m_store.insert(record); !stored)
        return stored.error();
    return issued;
}

Expected<void> AccessTokens::revoke(const std::string &tokenId)
{
    return m_store.revoke(tokenId, nowMicros());
}

Expected<std::optional<Caller>> AccessTokens::authenticate(std::string_view bearerToken) const
{
    if (!plausibleToken(bearerToken))
        return std::optional<Caller>();
    auto owner = m_store.findValid(hashOf(bearerToken), nowMicros());
    if (!owner)
        return owner.error();
    // No matching record also means no caller, while store failures are passed on as errors.
    if (!*owner)
        return std::optional<Caller>();
    return std::optional<Caller>(Caller {(*owner)->userId, (*owner)->tokenId});
}

} // namespace brivane::server
