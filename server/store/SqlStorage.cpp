/*
 * Builds the SQLite-backed Storage. It opens the database, brings its schema up to date with
 * migrate, and only then wraps it in an object that hands out one store of each kind. All the
 * stores share that single Database.
 */
#include "Migrations.h"
#include "SqlStores.h"
#include "SqliteDatabase.h"

namespace brivane::server {

namespace {

class SqlStorage : public Storage
{
public:
    // The stores keep references to *m_database, so it must be initialised before them; the member
    // order below guarantees that, and it also destroys the database after them.
    explicit SqlStorage(std::unique_ptr<Database> database)
        : m_database(std::move(database)), m_users(*m_database), m_tokens(*m_database), m_vaults(*m_database),
          m_audit(*m_database), m_connections(*m_database), m_hostKeys(*m_database), m_agents(*m_database)
    {
    }

    UserStore &users() override { return m_users; }
    TokenStore &tokens() override { return m_tokens; }
    VaultStore &vaults() override { return m_vaults; }
    AuditStore &audit() override { return m_audit; }
    ConnectionStore &connections() override { return m_connections; }
    TrustedHostKeyStore &hostKeys() override { return m_hostKeys; }
    AgentStore &agents() override { return m_agents; }

private:
    std::unique_ptr<Database> m_database;
    SqlUserStore m_users;
    SqlTokenStore m_tokens;
    SqlVaultStore m_vaults;
    SqlAuditStore m_audit;
    SqlConnectionStore m_connections;
    SqlHostKeyStore m_hostKeys;
    SqlAgentStore m_agents;
};

} // namespace

Expected<std::unique_ptr<Storage>> openSqliteStorage(const std::filesystem::path &file)
{
    auto database = openSqliteDatabase(file);
    if (!database)
        return database.error();
    // Migration runs before any store exists, so no store query sees an old schema.
    if (auto migrated = migrate(**database); !migrated)
        return migrated.error();
    return std::unique_ptr<Storage>(std::make_unique<SqlStorage>(std::move(*database)));
}

} // namespace brivane::server
