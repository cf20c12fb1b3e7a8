/*
 * Keeps, per user, the SSH host-key fingerprint trusted for each host and port in the
 * ssh_host_keys table. It offers lookups of one entry or all entries, an upsert that records
 * trust, and a delete that reports whether anything was removed. Each call runs on a connection of
 * its own, without a transaction.
 */
#include "SqlStores.h"

namespace brivane::server {

Expected<std::optional<std::string>> SqlHostKeyStore::fingerprint(std::string_view userId,
                                                                  std::string_view host, int port)
{
    auto rows = queryRows(m_database,
                          "SELECT fingerprint FROM ssh_host_keys WHERE user_id = ? AND host = ? AND port = ?",
                          {std::string(userId), std::string(host), std::int64_t {port}});
    if (!rows)
        return rows.error();
    // When no key is stored, the result is a successful Expected holding an empty optional, which
    // is distinct from a query failure.
    if (rows->empty())
        return std::optional<std::string>();
    return std::optional<std::string>(rows->front().text(0));
}

Expected<std::vector<TrustedHostKey>> SqlHostKeyStore::fingerprints(std::string_view userId)
{
    auto rows = queryRows(m_database, "SELECT host, port, fingerprint FROM ssh_host_keys WHERE user_id = ?",
                          {std::string(userId)});
    if (!rows)
        return rows.error();
    std::vector<TrustedHostKey> keys;
    keys.reserve(rows->size());
    for (const SqlRow &row : *rows)
        keys.push_back({row.text(0), static_cast<int>(row.integer(1)), row.text(2)});
    return keys;
}

Expected<void> SqlHostKeyStore::trust(std::string_view userId, std::string_view host, int port,
                                      std::string_view fingerprint, std::int64_t now)
{
    // Trusting an existing user, host and port again replaces the fingerprint and updated_at but
    // keeps the original created_at.
    return executeStatement(
        m_database,
        "INSERT INTO ssh_host_keys (user_id, host, port, fingerprint, created_at, updated_at)"
        " VALUES (?, ?, ?, ?, ?, ?)"
        " ON CONFLICT (user_id, host, port) DO UPDATE SET fingerprint = excluded.fingerprint,"
        " updated_at = excluded.updated_at",
        {std::string(userId), std::string(host), std::int64_t {port}, std::string(fingerprint), now, now});
}

Expected<bool> SqlHostKeyStore::forget(std::string_view userId, std::string_view host, int port)
{
    bool forgotten = false;
    // Uses a session directly rather than executeStatement, because executeStatement discards the
    // changed-row count that this result needs.
    auto done = m_database.withSession([&](SqlSession &session) -> Expected<void> {
        auto changed =
            session.execute("DELETE FROM ssh_host_keys WHERE user_id = ? AND host = ? AND port = ?",
                            {std::string(userId), std::string(host), std::int64_t {port}});
        if (!changed)
            return changed.error();
        // True only when a row was deleted, so forgetting an unknown host succeeds with false.
        forgotten = *changed > 0;
        return {};
    });
    if (!done)
        return done.error();
    return forgotten;
}

} // namespace brivane::server
