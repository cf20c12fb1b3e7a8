/*
 * Implements Database on SQLite with a small pool of connections to one file. open creates the
 * first connection, switches the file to WAL journaling and restricts its permissions. Later calls
 * lease a connection through acquire, which reuses an idle one or opens another up to
 * MaxConnections, and a Lease hands it back to the idle list when it goes out of scope. Statement
 * owns a prepared statement for the length of one query or execute call. sqliteFailure turns
 * SQLite result codes into Failures and marks constraint errors so that stores can map them to
 * their own codes.
 */
#include "SqliteDatabase.h"

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <system_error>

namespace brivane::server {

namespace {

// Each connection waits up to this many milliseconds for a lock held by another connection before
// reporting busy.
constexpr int BusyTimeoutMs = 5000;
// Cap on connections open at once, counting both leased and idle ones; acquire blocks any caller
// beyond it.
constexpr std::size_t MaxConnections = 4;

Failure sqliteFailure(sqlite3 *db, int rc)
{
    // Masking keeps the primary code of an extended one, so SQLITE_CONSTRAINT_UNIQUE (2067)
    // becomes SQLITE_CONSTRAINT (19).
    const int primary = rc & 0xff;
    // Without a handle, the message comes from the code alone.
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (primary == SQLITE_CONSTRAINT)
        return failure(ConstraintViolation, message);
    return failure(codes::StorageError, "database error: " + message);
}

class Statement
{
public:
    // A failed prepare leaves the statement null, which sqlite3_finalize accepts in the
    // destructor; callers must check prepared() before stepping.
    Statement(sqlite3 *db, std::string_view sql) : m_db(db)
    {
        m_rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_statement, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    int prepared() const { return m_rc; }
    sqlite3_stmt *get() const { return m_statement; }

    int bind(const std::vector<SqlValue> &params)
    {
        for (std::size_t i = 0; i < params.size(); ++i) {
            // SQLite parameter indexes start at 1, so params[0] binds the first "?".
            const int index = static_cast<int>(i + 1);
            int rc = SQLITE_OK;
            // SQLITE_TRANSIENT makes SQLite copy the text, so the bound strings need not outlive
            // this call.
            if (const auto *number = std::get_if<std::int64_t>(&params[i]))
                rc = sqlite3_bind_int64(m_statement, index, *number);
            else if (const auto *text = std::get_if<std::string>(&params[i]))
                rc = sqlite3_bind_text64(m_statement, index, text->data(), text->size(), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
            else
                rc = sqlite3_bind_null(m_statement, index);
            // Stops at the first failing bind and returns its code.
            if (rc != SQLITE_OK)
                return rc;
        }
        return SQLITE_OK;
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    int m_rc = SQLITE_OK;
};

class SqliteConnection : public SqlSession
{
public:
    explicit SqliteConnection(sqlite3 *db) : m_db(db) { }
    // sqlite3_close_v2 also accepts the handle that a failed open leaves behind.
    ~SqliteConnection() override { sqlite3_close_v2(m_db); }

    Expected<std::vector<SqlRow>> query(std::string_view sql, const std::vector<SqlValue> &params) override
    {
        Statement statement(m_db, sql);
        if (statement.prepared() != SQLITE_OK)
            return sqliteFailure(m_db, statement.prepared());
        if (int rc = statement.bind(params); rc != SQLITE_OK)
            return sqliteFailure(m_db, rc);
        std::vector<SqlRow> rows;
        for (;;) {
            const int rc = sqlite3_step(statement.get());
            if (rc == SQLITE_DONE)
                return rows;
            // Any code other than a row or completion, such as SQLITE_BUSY after the busy timeout,
            // ends the query as a failure.
            if (rc != SQLITE_ROW)
                return sqliteFailure(m_db, rc);
            rows.push_back(readRow(statement.get()));
        }
    }

    Expected<std::int64_t> execute(std::string_view sql, const std::vector<SqlValue> &params) override
    {
        Statement statement(m_db, sql);
        if (statement.prepared() != SQLITE_OK)
            return sqliteFailure(m_db, statement.prepared());
        if (int rc = statement.bind(params); rc != SQLITE_OK)
            return sqliteFailure(m_db, rc);
        int rc = SQLITE_ROW;
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(statement.get());
        if (rc != SQLITE_DONE)
            return sqliteFailure(m_db, rc);
        // Counts the rows changed by the most recent INSERT, UPDATE or DELETE on this connection.
        return static_cast<std::int64_t>(sqlite3_changes(m_db));
    }

    sqlite3 *handle() const { return m_db; }

private:
    static SqlRow readRow(sqlite3_stmt *statement)
    {
        SqlRow row;
        const int columns = sqlite3_column_count(statement);
        row.values.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            // Only NULL and INTEGER keep their type; every other storage class, including REAL and
            // BLOB, is read back as text.
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_NULL:
                row.values.emplace_back(nullptr);
                break;
            case SQLITE_INTEGER:
                row.values.emplace_back(std::int64_t {sqlite3_column_int64(statement, c)});
                break;
            default: {
                // The text is fetched before its byte count, as SQLite's conversion rules require.
                // The length is used rather than a terminator, so embedded zero bytes survive.
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, c));
                const int size = sqlite3_column_bytes(statement, c);
                row.values.emplace_back(std::string(text ? text : "", static_cast<std::size_t>(size)));
            }
            }
        }
        return row;
    }

    sqlite3 *m_db;
};

Expected<std::unique_ptr<SqliteConnection>> openConnection(const std::filesystem::path &file)
{
    sqlite3 *db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    // Wrapped before the result is checked, so a handle returned alongside a failed open is still
    // closed when connection goes out of scope.
    auto connection = std::make_unique<SqliteConnection>(db);
    if (rc != SQLITE_OK)
        return failure(codes::StorageError, "cannot open " + file.string() + ": " + sqlite3_errstr(rc));
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    for (const char *pragma : {"PRAGMA foreign_keys = ON", "PRAGMA synchronous = NORMAL"}) {
        if (auto done = connection->execute(pragma, {}); !done)
            return done.error();
    }
    return connection;
}

class SqliteDatabase : public Database
{
public:
    explicit SqliteDatabase(std::filesystem::path file) : m_file(std::move(file)) { }

    Expected<void> open()
    {
        auto first = openConnection(m_file);
        if (!first)
            return first.error();
        auto mode = (*first)->query("PRAGMA journal_mode = WAL", {});
        if (!mode)
            return mode.error();
        if (mode->empty() || asLower(mode->front().text(0)) != "wal")
            return failure(codes::StorageError, "the database file does not support WAL journaling");
        std::error_code ignored;
        // Restricts the file to its owner, and any failure to change the permissions is ignored.
        std::filesystem::permissions(m_file,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::replace, ignored);
        m_idle.push_back(std::move(*first));
        // The first connection counts toward MaxConnections.
        m_open = 1;
        return {};
    }

    Expected<void> withSession(const Work &work) override
    {
        auto lease = acquire();
        if (!lease)
            return lease.error();
        // The lease returns the connection to the pool when this call returns, whatever the work
        // did.
        return work(**lease);
    }

    Expected<void> transaction(const Work &work) override
    {
        auto lease = acquire();
        if (!lease)
            return lease.error();
        SqliteConnection &connection = **lease;
        // IMMEDIATE takes the write lock at the start, so a transaction that reads and then writes
        // does not fail midway while upgrading its lock.
        if (auto begun = connection.execute("BEGIN IMMEDIATE", {}); !begun)
            return begun.error();
        bool finished = false;
        // Declared after the lease, so it is destroyed first. The rollback therefore runs on the
        // connection before it returns to the pool, and it covers failed work, a failed commit and
        // exceptions thrown from work.
        struct RollbackUnlessFinished
        {
            SqliteConnection &connection;
            bool &finished;
            ~RollbackUnlessFinished()
            {
                if (!finished)
                    (void)connection.execute("ROLLBACK", {});
            }
        } guard {connection, finished};
        Expected<void> result = work(connection);
        if (result) {
            if (auto committed = connection.execute("COMMIT", {}); !committed)
                return committed.error();
            finished = true;
        }
        return result;
    }

private:
    class Lease
    {
    public:
        Lease(SqliteDatabase &owner, std::unique_ptr<SqliteConnection> connection)
            : m_owner(&owner), m_connection(std::move(connection))
        {
        }
        // A moved-from lease keeps its owner but holds a null connection, which is why the
        // destructor tests both.
        Lease(Lease &&other) noexcept = default;
        ~Lease()
        {
            if (m_owner && m_connection)
                m_owner->release(std::move(m_connection));
        }
        SqliteConnection &operator*() const { return *m_connection; }

    private:
        SqliteDatabase *m_owner;
        std::unique_ptr<SqliteConnection> m_connection;
    };

    static std::string asLower(std::string text)
    {
        for (char &c : text)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return text;
    }

    Expected<Lease> acquire()
    {
        std::unique_lock lock(m_mutex);
        // Wakes when a connection is released or when an open slot is freed.
        m_available.wait(lock, [this] { return !m_idle.empty() || m_open < MaxConnections; });
        if (!m_idle.empty()) {
            auto connection = std::move(m_idle.back());
            m_idle.pop_back();
            return Lease(*this, std::move(connection));
        }
        // The slot is reserved before unlocking, so concurrent callers cannot open more than
        // MaxConnections while this one opens its file outside the lock.
        ++m_open;
        lock.unlock();
        auto connection = openConnection(m_file);
        if (!connection) {
            // A failed open gives the slot back and wakes one waiter, which may then try to open a
            // connection in its place.
            lock.lock();
            --m_open;
            m_available.notify_one();
            return connection.error();
        }
        return Lease(*this, std::move(*connection));
    }

    void release(std::unique_ptr<SqliteConnection> connection)
    {
        std::lock_guard lock(m_mutex);
        m_idle.push_back(std::move(connection));
        m_available.notify_one();
    }

    std::filesystem::path m_file;
    std::mutex m_mutex;
    std::condition_variable m_available;
    // Connections not currently leased; the most recently released one is reused first.
    std::vector<std::unique_ptr<SqliteConnection>> m_idle;
    std::size_t m_open = 0;
};

} // namespace

Expected<std::unique_ptr<Database>> openSqliteDatabase(const std::filesystem::path &file)
{
    auto database = std::make_unique<SqliteDatabase>(file);
    if (auto opened = database->open(); !opened)
        return opened.error();
    return std::unique_ptr<Database>(std::move(database));
}

} // namespace brivane::server
