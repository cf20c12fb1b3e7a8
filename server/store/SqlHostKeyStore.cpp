#include "SqlStores.h"

namespace brivane::server {

Expected<std::optional<std::string>> SqlHostKeyStore::fingerprint(std::string_view userId,
                                                                  std::string_view host, int port)
{
    std::optional<std::string> found;
    auto done = m_database.withSession([&](SqlSession &session) -> Expected<void> {
        auto rows = session.query("SELECT fingerprint FROM ssh_host_keys WHERE user_id = ? AND host = ?"
                                  " AND port = ?",
                                  {std::string(userId), std::string(host), std::int64_t {port}});
        if (!rows)
            return rows.error();
        if (!rows->empty())
            found = rows->front().text(0);
        return {};
    });
    if (!done)
        return done.error();
    return found;
}

Expected<void> SqlHostKeyStore::trust(std::string_view userId, std::string_view host, int port,
                                      std::string_view fingerprint, std::int64_t now)
{
    return m_database.withSession([&](SqlSession &session) -> Expected<void> {
        auto done = session.execute(
            "INSERT INTO ssh_host_keys (user_id, host, port, fingerprint, created_at, updated_at)"
            " VALUES (?, ?, ?, ?, ?, ?)"
            " ON CONFLICT (user_id, host, port) DO UPDATE SET fingerprint = excluded.fingerprint,"
            " updated_at = excluded.updated_at",
            {std::string(userId), std::string(host), std::int64_t {port}, std::string(fingerprint), now,
             now});
        if (!done)
            return done.error();
        return {};
    });
}

} // namespace brivane::server
