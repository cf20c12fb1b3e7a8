/*
 * Stores saved SSH connections in ssh_connections and converts between ConnectionRecord and rows:
 * booleans become 0 or 1, and an empty jump connection id becomes NULL. Every statement filters on
 * user_id, so a record of another user is never found, changed or removed. insert counts the
 * user's records and inserts in one transaction. update rewrites the row and reads it back in one
 * transaction through the shared findConnection helper.
 */
#include "SqlStores.h"
#include "core/UserLimit.h"

namespace brivane::server {

namespace {

// connectionFromRow reads these columns by index, so their order here must match it.
constexpr const char *SelectColumns =
    "SELECT id, user_id, name, host, port, username, auth_type, connect_timeout, keepalive_interval,"
    " startup_command, compression, strict_host_key_check, jump_enabled, jump_connection_id, created_at,"
    " updated_at FROM ssh_connections";

ConnectionRecord connectionFromRow(const SqlRow &row)
{
    ConnectionRecord record;
    record.id = row.text(0);
    record.userId = row.text(1);
    record.name = row.text(2);
    record.host = row.text(3);
    // The integer columns are narrowed to int, which matches the int fields they were written
    // from.
    record.port = static_cast<int>(row.integer(4));
    record.username = row.text(5);
    record.authType = static_cast<int>(row.integer(6));
    record.connectTimeout = static_cast<int>(row.integer(7));
    record.keepaliveInterval = static_cast<int>(row.integer(8));
    record.startupCommand = row.text(9);
    record.compression = row.integer(10) != 0;
    record.strictHostKeyCheck = row.integer(11) != 0;
    record.jumpEnabled = row.integer(12) != 0;
    record.jumpConnectionId = row.text(13);
    record.createdAt = row.integer(14);
    record.updatedAt = row.integer(15);
    return record;
}

// An empty jump connection id is written as NULL rather than as an empty string.
SqlValue optionalText(const std::string &text)
{
    if (text.empty())
        return nullptr;
    return text;
}

std::int64_t flag(bool value)
{
    return value ? 1 : 0;
}

// The helper takes an already open session so that update can read back its row inside its own
// transaction.
Expected<std::optional<ConnectionRecord>> findConnection(SqlSession &session, std::string_view userId,
                                                         std::string_view id)
{
    auto rows = session.query(std::string(SelectColumns) + " WHERE user_id = ? AND id = ?",
                              {std::string(userId), std::string(id)});
    if (!rows)
        return rows.error();
    if (rows->empty())
        return std::optional<ConnectionRecord>();
    return std::optional<ConnectionRecord>(connectionFromRow(rows->front()));
}

} // namespace

Expected<void> SqlConnectionStore::insert(const ConnectionRecord &record, std::size_t maxPerUser)
{
    return m_database.transaction([&](SqlSession &session) -> Expected<void> {
        // The count and the insert share one transaction, so the limit check and the row it guards
        // go through together. For example, with maxPerUser 20 a user who holds 20 records is
        // refused, and one who holds 19 gets the 20th.
        auto held = session.query("SELECT COUNT(*) FROM ssh_connections WHERE user_id = ?", {record.userId});
        if (!held)
            return held.error();
        if (!held->empty() && static_cast<std::size_t>(held->front().integer(0)) >= maxPerUser)
            return userLimitReached("saved connections", maxPerUser, "delete some first");
        auto inserted = session.execute(
            "INSERT INTO ssh_connections (id, user_id, name, host, port, username, auth_type, "
            "connect_timeout,"
            " keepalive_interval, startup_command, compression, strict_host_key_check, jump_enabled,"
            " jump_connection_id, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?)",
            {record.id, record.userId, record.name, record.host, std::int64_t {record.port}, record.username,
             std::int64_t {record.authType}, std::int64_t {record.connectTimeout},
             std::int64_t {record.keepaliveInterval}, record.startupCommand, flag(record.compression),
             flag(record.strictHostKeyCheck), flag(record.jumpEnabled), optionalText(record.jumpConnectionId),
             record.createdAt, record.updatedAt});
        if (!inserted)
            return inserted.error();
        return {};
    });
}

Expected<std::optional<ConnectionRecord>> SqlConnectionStore::update(const ConnectionRecord &record)
{
    std::optional<ConnectionRecord> updated;
    auto done = m_database.transaction([&](SqlSession &session) -> Expected<void> {
        // created_at and user_id are not in SET, so the creation time and the owner never change.
        // user_id in the WHERE clause leaves another user's row with the same id untouched.
        auto changed = session.execute(
            "UPDATE ssh_connections SET name = ?, host = ?, port = ?, username = ?, auth_type = ?,"
            " connect_timeout = ?, keepalive_interval = ?, startup_command = ?, compression = ?,"
            " strict_host_key_check = ?, jump_enabled = ?, jump_connection_id = ?, updated_at = ?"
            " WHERE user_id = ? AND id = ?",
            {record.name, record.host, std::int64_t {record.port}, record.username,
             std::int64_t {record.authType}, std::int64_t {record.connectTimeout},
             std::int64_t {record.keepaliveInterval}, record.startupCommand, flag(record.compression),
             flag(record.strictHostKeyCheck), flag(record.jumpEnabled), optionalText(record.jumpConnectionId),
             record.updatedAt, record.userId, record.id});
        if (!changed)
            return changed.error();
        // No row matched, so the result is nullopt and nothing is read back.
        if (*changed == 0)
            return {};
        // The row is read back in the same transaction, so the caller gets the stored record,
        // including its unchanged created_at.
        auto found = findConnection(session, record.userId, record.id);
        if (!found)
            return found.error();
        updated = std::move(*found);
        return {};
    });
    if (!done)
        return done.error();
    return updated;
}

Expected<bool> SqlConnectionStore::remove(std::string_view userId, std::string_view id)
{
    bool removed = false;
    // This is a single DELETE with no transaction. A count above 0 means the record existed and
    // belonged to the user.
    auto done = m_database.withSession([&](SqlSession &session) -> Expected<void> {
        auto changed = session.execute("DELETE FROM ssh_connections WHERE user_id = ? AND id = ?",
                                       {std::string(userId), std::string(id)});
        if (!changed)
            return changed.error();
        removed = *changed > 0;
        return {};
    });
    if (!done)
        return done.error();
    return removed;
}

Expected<std::optional<ConnectionRecord>> SqlConnectionStore::find(std::string_view userId,
                                                                   std::string_view id)
{
    std::optional<ConnectionRecord> found;
    auto done = m_database.withSession([&](SqlSession &session) -> Expected<void> {
        auto record = findConnection(session, userId, id);
        if (!record)
            return record.error();
        found = std::move(*record);
        return {};
    });
    if (!done)
        return done.error();
    return found;
}

Expected<std::vector<ConnectionRecord>> SqlConnectionStore::list(std::string_view userId)
{
    auto rows =
        queryRows(m_database, std::string(SelectColumns) + " WHERE user_id = ? ORDER BY created_at, id",
                  {std::string(userId)});
    if (!rows)
        return rows.error();
    std::vector<ConnectionRecord> records;
    for (const SqlRow &row : *rows)
        records.push_back(connectionFromRow(row));
    return records;
}

} // namespace brivane::server
