/*
 * Tests the SQLite-backed key/value store on a file inside a temporary folder. It covers values
 * surviving a reopen, two instances sharing one file, failed writes that report SQLite's error
 * text and keep the old value, and opening failures. openStorage opens the fixture's path and
 * records any failure. execute changes the same file through a separate named Qt SQL connection;
 * the failure test uses it to add triggers on table kv that abort every insert, update and delete.
 */
#include "storage/SqliteKeyValueStorage.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brivane::client {
namespace {

class SqliteKeyValueStorageTest : public ::testing::Test
{
protected:
    // On failure it records a non-fatal failure with the error text and returns nullptr, so each
    // caller asserts the pointer before using it.
    std::unique_ptr<SqliteKeyValueStorage> openStorage()
    {
        auto opened = SqliteKeyValueStorage::open(m_filePath);
        EXPECT_TRUE(opened.ok()) << opened.error().toStdString();
        // Moving out of the result hands over the unique_ptr it holds.
        return opened ? std::move(opened).value() : nullptr;
    }

    // Runs SQL on the file through a connection of its own, as another program would.
    void execute(const QString &statement)
    {
        {
            // The handle and query live in an inner scope so they are destroyed before
            // removeDatabase; Qt warns about a connection still in use if they outlive it.
            QSqlDatabase other =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(m_filePath);
            ASSERT_TRUE(other.open());
            QSqlQuery query(other);
            ASSERT_TRUE(query.exec(statement)) << query.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    }

    // Declared before m_filePath, whose initializer reads it.
    QTemporaryDir m_dir;
    // A folder that does not exist yet: opening creates it.
    QString m_filePath = m_dir.filePath(QStringLiteral("data/brivane/client.sqlite"));
};

TEST_F(SqliteKeyValueStorageTest, ValuesRoundTripAndSurviveReopening)
{
    // A key and a value full of quotes, a semicolon, SQL keywords and non-ASCII text. Reading them
    // back exactly checks they are stored as given and never change the statement.
    const QString awkwardKey = QStringLiteral("corvane_file_backup:7:/etc/it's \"here\".conf");
    const QString awkwardValue = QStringLiteral("'); DROP TABLE kv; -- 中文 ✓");
    {
        auto storage = openStorage();
        ASSERT_TRUE(storage);
        EXPECT_EQ(storage->get(QStringLiteral("corvane_theme")), std::nullopt);
        ASSERT_TRUE(storage->set(QStringLiteral("corvane_theme"), QStringLiteral("light")).ok());
        // The second set on the same key overwrites the first; after reopening the value reads
        // "dark".
        ASSERT_TRUE(storage->set(QStringLiteral("corvane_theme"), QStringLiteral("dark")).ok());
        ASSERT_TRUE(storage->set(awkwardKey, awkwardValue).ok());
        ASSERT_TRUE(storage->set(QStringLiteral("corvane_language"), QStringLiteral("en-US")).ok());
        // An empty value is a value, also when it comes as a null QString.
        ASSERT_TRUE(storage->set(QStringLiteral("sendOnEnter"), QString()).ok());
        // Removing a stored key and removing a key that was never stored both succeed.
        ASSERT_TRUE(storage->remove(QStringLiteral("corvane_language")).ok());
        ASSERT_TRUE(storage->remove(QStringLiteral("never_stored")).ok());
    }
    // The first storage went out of scope at the closing brace above, so this reads only what
    // reached the file.
    auto reopened = openStorage();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->get(QStringLiteral("corvane_theme")), QStringLiteral("dark"));
    EXPECT_EQ(reopened->get(awkwardKey), awkwardValue);
    EXPECT_EQ(reopened->get(QStringLiteral("sendOnEnter")), QString());
    EXPECT_EQ(reopened->get(QStringLiteral("corvane_language")), std::nullopt);
}

// A write through one instance is visible through the other, and destroying the second leaves the
// first's connection usable.
TEST_F(SqliteKeyValueStorageTest, InstancesOnOneFileKeepTheirOwnConnections)
{
    auto first = openStorage();
    auto second = openStorage();
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->set(QStringLiteral("corvane_theme"), QStringLiteral("dark")).ok());
    EXPECT_EQ(second->get(QStringLiteral("corvane_theme")), QStringLiteral("dark"));
    second.reset();
    ASSERT_TRUE(first->set(QStringLiteral("corvane_theme"), QStringLiteral("light")).ok());
    EXPECT_EQ(first->get(QStringLiteral("corvane_theme")), QStringLiteral("light"));
}

TEST_F(SqliteKeyValueStorageTest, FailedWritesAreReportedAndKeepTheOldValue)
{
    auto storage = openStorage();
    ASSERT_TRUE(storage);
    ASSERT_TRUE(
        storage->set(QStringLiteral("corvane_server_url"), QStringLiteral("https://old.example")).ok());
    // Triggers for all three statements are installed, so the write fails whichever statement the
    // store uses for set and remove.
    execute(QStringLiteral(
        "CREATE TRIGGER refuse_insert BEFORE INSERT ON kv BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    execute(QStringLiteral(
        "CREATE TRIGGER refuse_update BEFORE UPDATE ON kv BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    execute(QStringLiteral(
        "CREATE TRIGGER refuse_delete BEFORE DELETE ON kv BEGIN SELECT RAISE(ABORT, 'refused'); END"));

    // Setting a key that already has a value must fail with the trigger's message in the error
    // text.
    const auto written =
        storage->set(QStringLiteral("corvane_server_url"), QStringLiteral("https://new.example"));
    ASSERT_FALSE(written.ok());
    EXPECT_TRUE(written.error().contains(QStringLiteral("refused"))) << written.error().toStdString();
    const auto removed = storage->remove(QStringLiteral("corvane_server_url"));
    ASSERT_FALSE(removed.ok());
    EXPECT_TRUE(removed.error().contains(QStringLiteral("refused"))) << removed.error().toStdString();

    // The old value is still read by this instance and again after reopening, so the refused write
    // left nothing behind.
    EXPECT_EQ(storage->get(QStringLiteral("corvane_server_url")), QStringLiteral("https://old.example"));
    storage.reset();
    EXPECT_EQ(openStorage()->get(QStringLiteral("corvane_server_url")),
              QStringLiteral("https://old.example"));
}

TEST_F(SqliteKeyValueStorageTest, OpeningWhereNoFileCanBeReportsAnError)
{
    // An ordinary file where a parent folder is needed, so the store's folder cannot be created
    // beneath it.
    QFile blocker(m_dir.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(SqliteKeyValueStorage::open(blocker.fileName() + QStringLiteral("/client.sqlite")).ok());

    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("a-folder")));
    // The path names an existing folder, so no database file can be opened there.
    EXPECT_FALSE(SqliteKeyValueStorage::open(m_dir.filePath(QStringLiteral("a-folder"))).ok());
}

} // namespace
} // namespace brivane::client
