/*
 * Implements the column accessors of SqlRow and two helpers that each run one statement or query
 * on a session borrowed through Database::withSession. Each helper passes the session's failure
 * back unchanged.
 */
#include "SqlDatabase.h"

namespace brivane::server {

bool SqlRow::isNull(std::size_t column) const
{
    // A column index past the end counts as NULL, so callers may probe columns that a query did
    // not select.
    return column >= values.size() || std::holds_alternative<std::nullptr_t>(values[column]);
}

std::string SqlRow::text(std::size_t column) const
{
    // Out of range or NULL yields an empty string, and an integer column is rendered in decimal,
    // so 42 gives "42".
    if (column >= values.size())
        return {};
    if (const auto *text = std::get_if<std::string>(&values[column]))
        return *text;
    if (const auto *number = std::get_if<std::int64_t>(&values[column]))
        return std::to_string(*number);
    return {};
}

std::int64_t SqlRow::integer(std::size_t column) const
{
    return optionalInteger(column).value_or(0);
}

std::optional<std::int64_t> SqlRow::optionalInteger(std::size_t column) const
{
    // Text is never parsed: a column holding "42" as text yields nullopt here and 0 from
    // integer().
    if (column >= values.size())
        return std::nullopt;
    if (const auto *number = std::get_if<std::int64_t>(&values[column]))
        return *number;
    return std::nullopt;
}

Expected<void> executeStatement(Database &database, std::string_view sql, const std::vector<SqlValue> &params)
{
    return database.withSession([&](SqlSession &session) -> Expected<void> {
        auto done = session.execute(sql, params);
        if (!done)
            return done.error();
        return {};
    });
}

Expected<std::vector<SqlRow>> queryRows(Database &database, std::string_view sql,
                                       const std::vector<SqlValue> &params)
{
    // Rows are moved out of the lambda because withSession reports only success or failure.
    std::vector<SqlRow> rows;
    auto done = database.withSession([&](SqlSession &session) -> Expected<void> {
        auto found = session.query(sql, params);
        if (!found)
            return found.error();
        rows = std::move(*found);
        return {};
    });
    if (!done)
        return done.error();
    return rows;
}

} // namespace brivane::server
