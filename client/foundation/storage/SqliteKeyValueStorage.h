#pragma once

#include "storage/KeyValueStorage.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <memory>

namespace brivane::client {

// The per-user data folder of the client: "<generic data location>/brivane".
QString defaultClientDataDirectory();
// The key-value file inside it: "<data folder>/client.sqlite".
QString defaultClientStorageFile();

// The client's persistent key-value storage: one SQLite table kv(key, value). Every write is a single
// statement, so a failed write leaves the previous value in place.
class SqliteKeyValueStorage final : public KeyValueStorage
{
public:
    // Creates the file's folder and the table when they do not exist yet.
    static Result<std::unique_ptr<SqliteKeyValueStorage>> open(const QString &filePath);
    ~SqliteKeyValueStorage() override;

    SqliteKeyValueStorage(const SqliteKeyValueStorage &) = delete;
    SqliteKeyValueStorage &operator=(const SqliteKeyValueStorage &) = delete;

    std::optional<QString> get(const QString &key) const override;
    Result<void> set(const QString &key, const QString &value) override;
    Result<void> remove(const QString &key) override;

private:
    explicit SqliteKeyValueStorage(QString connectionName);
    Result<void> prepare();

    QString m_connectionName;
    QSqlDatabase m_database;
    // Kept prepared: reads happen often and are small.
    mutable std::unique_ptr<QSqlQuery> m_select;
    std::unique_ptr<QSqlQuery> m_upsert;
    std::unique_ptr<QSqlQuery> m_delete;
};

} // namespace brivane::client
