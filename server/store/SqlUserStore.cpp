/*
 * Inserts user accounts and looks one up by e-mail or by id. Both lookups share one query built
 * from a fixed column list, and userFromRow reads the columns by position in that list's order.
 */
#include "SqlStores.h"

namespace brivane::server {

namespace {

// The order here fixes the indexes that userFromRow reads, so reorder both together.
constexpr const char *UserColumns = "id, email, display_name, password_hash, status, created_at, updated_at";

UserRecord userFromRow(const SqlRow &row)
{
    UserRecord user;
    user.id = row.text(0);
    user.email = row.text(1);
    user.displayName = row.text(2);
    user.passwordHash = row.text(3);
    // status is narrowed from the stored 64-bit integer to int.
    user.status = static_cast<int>(row.integer(4));
    user.createdAt = row.integer(5);
    user.updatedAt = row.integer(6);
    return user;
}

} // namespace

Expected<void> SqlUserStore::insert(const UserRecord &user)
{
    return m_database.withSession([&](SqlSession &session) -> Expected<void> {
        auto done =
            session.execute("INSERT INTO users (id, email, display_name, password_hash, status, created_at,"
                            " updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
                            {user.id, user.email, user.displayName, user.passwordHash,
                             std::int64_t {user.status}, user.createdAt, user.updatedAt});
        if (!done) {
            // Every constraint failure on this insert, not only a duplicate e-mail, is reported as
            // EmailTaken; other failures pass through unchanged.
            if (done.error().code == ConstraintViolation)
                return failure(EmailTaken, "an account with this e-mail already exists");
            return done.error();
        }
        return {};
    });
}

Expected<std::optional<UserRecord>> SqlUserStore::findByEmail(std::string_view email)
{
    return findOne("email", email);
}

Expected<std::optional<UserRecord>> SqlUserStore::findById(std::string_view id)
{
    return findOne("id", id);
}

Expected<std::optional<UserRecord>> SqlUserStore::findOne(std::string_view column, std::string_view value)
{
    // `column` is one of the two fixed names above, never outside input.
    const std::string sql =
        std::string("SELECT ") + UserColumns + " FROM users WHERE " + std::string(column) + " = ?";
    auto rows = queryRows(m_database, sql, {std::string(value)});
    if (!rows)
        return rows.error();
    // No matching user gives an empty optional rather than a failure, and only the first row is
    // read.
    if (rows->empty())
        return std::optional<UserRecord>();
    return std::optional<UserRecord>(userFromRow(rows->front()));
}

} // namespace brivane::server
