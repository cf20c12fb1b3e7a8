/*
 * Keeps the client's key-value pairs in a single SQLite table reached through a Qt SQL connection
 * registered under its own name. open() creates the folder, registers and opens the connection,
 * then prepare() creates the table and prepares the three statements that get, set and remove
 * reuse on every call. Each of those binds its parameters, runs its statement and calls finish()
 * so nothing stays pending between calls. The destructor releases the statements, then the
 * database handle, then the named connection, in that order.
 */
#include "storage/SqliteKeyValueStorage.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QStandardPaths>
#include <QVariant>

#include <atomic>

namespace brivane::client {
namespace {

constexpr const char *CreateTable =
    "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value TEXT NOT NULL)";
constexpr const char *SelectValue = "SELECT value FROM kv WHERE key = ?";
// The key is the primary key, so a second set on the same key replaces the value instead of adding
// a row.
constexpr const char *UpsertValue =
    "INSERT INTO kv(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr const char *DeleteValue = "DELETE FROM kv WHERE key = ?";

// Qt keeps SQL connections in a process-wide registry by name, so each storage gets its own: the
// first is "brivane-kv-1", the next "brivane-kv-2". The atomic counter keeps two opens on
// different threads from taking the same number.
QString nextConnectionName()
{
    static std::atomic<quint64> counter {0};
    return QStringLiteral("brivane-kv-%1").arg(++counter);
}

// Falls back to a fixed text when the driver reports an error with no message, so failure strings
// never end with an empty reason.
QString errorText(const QSqlError &error)
{
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}

} // namespace

QString defaultClientDataDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/brivane");
}

QString defaultClientStorageFile()
{
    return defaultClientDataDirectory() + QStringLiteral("/client.sqlite");
}

SqliteKeyValueStorage::SqliteKeyValueStorage(QString connectionName)
    : m_connectionName(std::move(connectionName))
{
}

SqliteKeyValueStorage::~SqliteKeyValueStorage()
{
    // Every query on the connection must be gone before the connection can be removed.
    m_select.reset();
    m_upsert.reset();
    m_delete.reset();
    if (m_database.isOpen())
        m_database.close();
    // Drops this object's copy of the handle, because removeDatabase expects no QSqlDatabase to
    // refer to the connection any more.
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

Result<std::unique_ptr<SqliteKeyValueStorage>> SqliteKeyValueStorage::open(const QString &filePath)
{
    const QFileInfo file(filePath);
    const QString folder = file.absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("could not create the folder %1").arg(folder));

    std::unique_ptr<SqliteKeyValueStorage> storage(new SqliteKeyValueStorage(nextConnectionName()));
    storage->m_database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), storage->m_connectionName);
    storage->m_database.setDatabaseName(file.absoluteFilePath());
    // Returning here destroys the storage, whose destructor removes the connection that
    // addDatabase just registered.
    if (!storage->m_database.open()) {
        return fail(QStringLiteral("could not open %1: %2")
                        .arg(file.absoluteFilePath(), errorText(storage->m_database.lastError())));
    }
    if (auto prepared = storage->prepare(); !prepared)
        return std::move(prepared).takeError();
    return storage;
}

Result<void> SqliteKeyValueStorage::prepare()
{
    {
        // The block ends this one-off query before the reusable statements are prepared.
        QSqlQuery create(m_database);
        if (!create.exec(QLatin1String(CreateTable))) {
            return fail(QStringLiteral("could not create the key-value table: %1")
                            .arg(errorText(create.lastError())));
        }
    }
    // The query is stored before prepare() runs so that failed() can read that same query's
    // lastError.
    const auto prepareOne = [this](std::unique_ptr<QSqlQuery> &query, const char *statement) {
        query = std::make_unique<QSqlQuery>(m_database);
        return query->prepare(QLatin1String(statement));
    };
    const auto failed = [](const std::unique_ptr<QSqlQuery> &query) {
        return fail(
            QStringLiteral("could not prepare the key-value queries: %1").arg(errorText(query->lastError())));
    };
    if (!prepareOne(m_select, SelectValue))
        return failed(m_select);
    if (!prepareOne(m_upsert, UpsertValue))
        return failed(m_upsert);
    if (!prepareOne(m_delete, DeleteValue))
        return failed(m_delete);
    return {};
}

std::optional<QString> SqliteKeyValueStorage::get(const QString &key) const
{
    // A missing key and a failed read both give nullopt, so callers cannot tell them apart.
    m_select->bindValue(0, key);
    if (!m_select->exec()) {
        qWarning().noquote() << "[storage] could not read" << key << ":" << errorText(m_select->lastError());
        return std::nullopt;
    }
    std::optional<QString> value;
    if (m_select->next())
        value = m_select->value(0).toString();
    // Releases the statement so the connection holds no read lock between calls.
    m_select->finish();
    return value;
}

Result<void> SqliteKeyValueStorage::set(const QString &key, const QString &value)
{
    m_upsert->bindValue(0, key);
    // A null QString would be bound as SQL NULL; the empty text is a value like any other.
    m_upsert->bindValue(1, value.isNull() ? QString::fromLatin1("") : value);
    // The error is read before finish() so the message describes this exec.
    const bool stored = m_upsert->exec();
    const QSqlError error = m_upsert->lastError();
    m_upsert->finish();
    if (!stored)
        return fail(QStringLiteral("could not store \"%1\": %2").arg(key, errorText(error)));
    return {};
}

Result<void> SqliteKeyValueStorage::remove(const QString &key)
{
    m_delete->bindValue(0, key);
    const bool removed = m_delete->exec();
    const QSqlError error = m_delete->lastError();
    m_delete->finish();
    if (!removed)
        return fail(QStringLiteral("could not remove \"%1\": %2").arg(key, errorText(error)));
    return {};
}

} // namespace brivane::client
