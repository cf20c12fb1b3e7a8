/*
 * Stores access tokens by hash and answers whether a presented hash is usable now. Each token is
 * joined to its owner, so a token stops working once the user is no longer active.
 */
#include "SqlStores.h"

namespace brivane::server {

Expected<void> SqlTokenStore::insert(const AccessTokenRecord &token)
{
    return executeStatement(m_database,
                            "INSERT INTO access_tokens (id, token_hash, user_id, created_at, expires_at)"
                            " VALUES (?, ?, ?, ?, ?)",
                            {token.id, token.tokenHash, token.userId, token.createdAt, token.expiresAt});
}

Expected<std::optional<TokenOwner>> SqlTokenStore::findValid(std::string_view tokenHash, std::int64_t now)
{
    // now is an exclusive bound: a token with expires_at 100 is valid at now 99 and rejected at
    // now 100.
    auto rows = queryRows(m_database,
                          "SELECT t.id, t.user_id FROM access_tokens t JOIN users u ON u.id = t.user_id"
                          " WHERE t.token_hash = ? AND t.revoked_at IS NULL AND t.expires_at > ?"
                          " AND u.status = ?",
                          {std::string(tokenHash), now, std::int64_t {UserStatusActive}});
    if (!rows)
        return rows.error();
    if (rows->empty())
        return std::optional<TokenOwner>();
    return std::optional<TokenOwner>(TokenOwner {rows->front().text(0), rows->front().text(1)});
}

Expected<void> SqlTokenStore::revoke(std::string_view tokenId, std::int64_t now)
{
    // The revoked_at IS NULL test keeps the earliest revocation time and makes repeat calls
    // no-ops.
    return executeStatement(m_database,
                            "UPDATE access_tokens SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL",
                            {now, std::string(tokenId)});
}

Expected<void> SqlTokenStore::deleteExpiredBefore(std::int64_t time)
{
    // The comparison is strict: with time 100, a token expiring at 100 stays until a later sweep,
    // although findValid already rejects it at now 100.
    return executeStatement(m_database, "DELETE FROM access_tokens WHERE expires_at < ?", {time});
}

} // namespace brivane::server
