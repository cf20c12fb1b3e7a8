#pragma once

#include "core/Expected.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brivane::server {

// A parameter or a column value. Statements use "?" placeholders only, and values are always bound,
// never spliced into the SQL text.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, std::string>;

struct SqlRow
{
    std::vector<SqlValue> values;

    bool isNull(std::size_t column) const;
    std::string text(std::size_t column) const; // "" for NULL
    std::int64_t integer(std::size_t column) const; // 0 for NULL
    std::optional<std::int64_t> optionalInteger(std::size_t column) const;
};

// Code of a Failure caused by a UNIQUE, PRIMARY KEY, FOREIGN KEY or CHECK constraint.
inline constexpr const char *ConstraintViolation = "CONSTRAINT_VIOLATION";

// One database connection, held by one thread for the duration of a unit of work.
class SqlSession
{
public:
    virtual ~SqlSession() = default;
    virtual Expected<std::vector<SqlRow>> query(std::string_view sql,
                                                const std::vector<SqlValue> &params = {}) = 0;
    // Runs a statement that returns no rows; gives the number of rows it changed.
    virtual Expected<std::int64_t> execute(std::string_view sql,
                                           const std::vector<SqlValue> &params = {}) = 0;
};

// The SQL engine behind the stores. The SQL the stores send is kept to what SQLite and PostgreSQL both
// understand (TEXT, INTEGER/BIGINT, "?" placeholders that a PostgreSQL backend numbers, ON CONFLICT upserts).
class Database
{
public:
    using Work = std::function<Expected<void>(SqlSession &)>;

    virtual ~Database() = default;
    // Runs the work on one connection, without a transaction.
    virtual Expected<void> withSession(const Work &work) = 0;
    // Runs the work in one transaction: committed when it succeeds, rolled back when it fails.
    virtual Expected<void> transaction(const Work &work) = 0;
};

// Runs one statement that returns no rows on a connection of its own, when the count of changed rows does
// not matter.
Expected<void> executeStatement(Database &database, std::string_view sql,
                                const std::vector<SqlValue> &params);

// Runs one query on a connection of its own.
Expected<std::vector<SqlRow>> queryRows(Database &database, std::string_view sql,
                                        const std::vector<SqlValue> &params);

} // namespace brivane::server
