#include "SqlStores.h"

namespace brivane::server {

Expected<void> SqlTokenStore::insert(const AccessTokenRecord &token)
{
    return m_database.withSession([&](SqlSession &session) -> Expected<void> {
        auto done =
            session.execute("INSERT INTO access_tokens (id, token_hash, user_id, created_at, expires_at)"
                            " VALUES (?, ?, ?, ?, ?)",
                            {token.id, token.tokenHash, token.userId, token.createdAt, token.expiresAt});
        if (!done)
            return done.error();
        return {};
    });
}

Expected<std::optional<TokenOwner>> SqlTokenStore::findValid(std::string_view tokenHash, std::int64_t now)
{
    std::optional<TokenOwner> owner;
    auto done = m_database.withSession([&](SqlSession &session) -> Expected<void> {
        auto rows =
            session.query("SELECT t.id, t.user_id FROM access_tokens t JOIN users u ON u.id = t.user_id"
                          " WHERE t.token_hash = ? AND t.revoked_at IS NULL AND t.expires_at > ?"
                          " AND u.status = ?",
                          {std::string(tokenHash), now, std::int64_t {UserStatusActive}});
        if (!rows)
            return rows.error();
        if (!rows->empty())
            owner = TokenOwner {rows->front().text(0), rows->front().text(1)};
        return {};
    });
    if (!done)
        return done.error();
    return owner;
}

Expected<void> SqlTokenStore::revoke(std::string_view tokenId, std::int64_t now)
{
    return m_database.withSession([&](SqlSession &session) -> Expected<void> {
        auto done =
            session.execute("UPDATE access_tokens SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL",
                            {now, std::string(tokenId)});
        if (!done)
            return done.error();
        return {};
    });
}

Expected<void> SqlTokenStore::deleteExpiredBefore(std::int64_t time)
{
    return m_database.withSession([&](SqlSession &session) -> Expected<void> {
        auto done = session.execute("DELETE FROM access_tokens WHERE expires_at < ?", {time});
        if (!done)
            return done.error();
        return {};
    });
}

} // namespace brivane::server
