/*
 * Tests the SQLite storage layer, each test on a fresh temporary directory holding brivane.db.
 * Some tests shape the file first through openSqliteDatabase and migrate with their own migration
 * list. They then check what openSqliteStorage makes of it: a newer schema is refused, and an
 * older vault row is carried forward. The other tests check that records survive a reopen, that a
 * duplicate email is refused, and that a failing migration step rolls back whole.
 */
#include "store/Storage.h"

#include "store/Migrations.h"
#include "store/SqliteDatabase.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace brivane::server;

namespace {

class StorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX in place, so the buffer has to be writable.
        // std::string::data() gives such a buffer.
        std::string pattern = (std::filesystem::temp_directory_path() / "brivane-store-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    // Removes the whole directory, database and any side files included.
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::filesystem::path file() const { return m_dir / "brivane.db"; }

    std::filesystem::path m_dir;
};

TEST_F(StorageTest, reopeningKeepsRecordsAndAppliesNoStepTwice)
{
    {
        // The scope closes this storage before the reopen below, so the second open runs the
        // migrations over an existing file.
        auto storage = openSqliteStorage(file());
        ASSERT_TRUE(storage) << storage.error().message;
        ASSERT_TRUE((*storage)->users().insert(UserRecord {"u1", "a@x", "A", "hash", 1, 1, 1}));
        // Same email as u1. The insert fails with EmailTaken, and the reopen shows that u1 is the
        // record kept.
        const auto duplicate = (*storage)->users().insert(UserRecord {"u2", "a@x", "B", "hash", 1, 1, 1});
        ASSERT_FALSE(duplicate);
        EXPECT_EQ(duplicate.error().code, EmailTaken);
    }
    auto reopened = openSqliteStorage(file());
    ASSERT_TRUE(reopened) << reopened.error().message;
    const auto user = (*reopened)->users().findByEmail("a@x");
    ASSERT_TRUE(user && *user);
    EXPECT_EQ((*user)->id, "u1");
}

TEST_F(StorageTest, aDatabaseFromANewerServerIsRefused)
{
    {
        auto database = openSqliteDatabase(file());
        ASSERT_TRUE(database);
        std::vector<Migration> newer = schemaMigrations();
        // Numbers the extra step one past the count of known steps. With 5 known steps it would be
        // 6, which the storage does not know.
        newer.push_back({static_cast<int>(newer.size()) + 1, {"CREATE TABLE later_things (id TEXT)"}});
        ASSERT_TRUE(migrate(**database, newer));
    }
    const auto opened = openSqliteStorage(file());
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().message.find("newer"), std::string::npos);
}

TEST_F(StorageTest, aFailingStepLeavesNoTrace)
{
    auto database = openSqliteDatabase(file());
    ASSERT_TRUE(database);
    // The second statement is incomplete SQL. The first one succeeds alone, so finding no
    // first_half table proves the step was rolled back as a whole.
    const std::vector<Migration> broken {{1, {"CREATE TABLE first_half (id TEXT)", "CREATE TABLE oops ("}}};
    EXPECT_FALSE(migrate(**database, broken));
    bool tableLeft = true;
    ASSERT_TRUE((*database)->withSession([&](SqlSession &session) -> Expected<void> {
        auto rows = session.query("SELECT COUNT(*) FROM sqlite_master WHERE name = 'first_half'");
        if (!rows)
            return rows.error();
        tableLeft = rows->front().integer(0) != 0;
        return {};
    }));
    EXPECT_FALSE(tableLeft);
}


TEST_F(StorageTest, aVaultStoredBeforeRevisionsExistedBecomesTheFirstRevision)
{
    {
        auto database = openSqliteDatabase(file());
        ASSERT_TRUE(database);
        // Applies only the first three steps, then writes rows in that schema's columns. The vault
        // row has no revision yet.
        std::vector<Migration> before(schemaMigrations().begin(), schemaMigrations().begin() + 3);
        ASSERT_TRUE(migrate(**database, before));
        ASSERT_TRUE(executeStatement(**database, "INSERT INTO users (id, email, display_name, password_hash,"
                                                 " status, created_at, updated_at)"
                                                 " VALUES ('u1', 'a@x', 'A', 'h', 1, 1, 1)", {}));
        ASSERT_TRUE(executeStatement(**database,
                                     "INSERT INTO credential_vaults (user_id, id, scope_type, vault_version, salt,"
                                     " encrypted_vault_key, encrypted_blob, blob_sha256, device_id, created_at,"
                                     " updated_at) VALUES ('u1', 'v1', 'user', 1, 's', 'k', 'old', 'h', 'd', 1, 1)",
                                     {}));
    }
    auto storage = openSqliteStorage(file());
    ASSERT_TRUE(storage) << storage.error().message;
    VaultStore &vaults = (*storage)->vaults();
    const auto found = vaults.find("u1");
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->revision, 1);

    VaultRecord next = **found;
    next.encryptedBlob = "new";
    // Saving with an expected revision of 0 conflicts, because the stored revision is 1. With 1 it
    // succeeds, becomes revision 2 and keeps its id.
    const auto fresh = vaults.save(next, 0);
    ASSERT_FALSE(fresh);
    EXPECT_EQ(fresh.error().code, VaultConflictCode);
    const auto saved = vaults.save(next, 1);
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(saved->revision, 2);
    EXPECT_EQ(saved->id, "v1");
}

} // namespace
