/*
 * Holds the ordered list of schema steps and applies the ones a database has not had yet,
 * recording each applied version and its time in schema_migrations. migrate first makes sure that
 * bookkeeping table exists. It then walks the steps in list order and, inside one transaction per
 * step, reads the highest recorded version and runs the step's statements only when that version
 * is below the step's own. A database whose recorded version is above the last step in the list is
 * refused before any step runs, so an older server never writes into a schema it does not know.
 */
#include "Migrations.h"

#include "core/Time.h"

namespace brivane::server {

// The vector is built once, on the first call, and kept for the life of the process. It must stay
// in ascending version order: migrate takes its last entry as the newest known version and applies
// the entries in the order given.
const std::vector<Migration> &schemaMigrations()
{
    // credential_vaults is keyed by user_id alone, so a user has at most one vault row, while
    // vault_device_keys allows many keys per user and device, told apart by key_id. In step 4 the
    // UPDATE has no WHERE clause, so every vault row present at that moment gets revision 1, and
    // rows stored later start from the column default of 0.
    static const std::vector<Migration> migrations = {
        {1,
         {
             "CREATE TABLE users ("
             " id TEXT PRIMARY KEY,"
             " email TEXT NOT NULL UNIQUE,"
             " display_name TEXT NOT NULL,"
             " password_hash TEXT NOT NULL,"
             " status INTEGER NOT NULL,"
             " created_at BIGINT NOT NULL,"
             " updated_at BIGINT NOT NULL)",

             "CREATE TABLE access_tokens ("
             " id TEXT PRIMARY KEY,"
             " token_hash TEXT NOT NULL UNIQUE,"
             " user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,"
             " created_at BIGINT NOT NULL,"
             " expires_at BIGINT NOT NULL,"
             " revoked_at BIGINT)",
             "CREATE INDEX access_tokens_by_user ON access_tokens (user_id)",

             "CREATE TABLE audit_log ("
             " id TEXT PRIMARY KEY,"
             " user_id TEXT NOT NULL,"
             " connection_id TEXT NOT NULL,"
             " action_type TEXT NOT NULL,"
             " result TEXT NOT NULL,"
             " ip_address TEXT NOT NULL,"
             " detail TEXT NOT NULL,"
             " created_at BIGINT NOT NULL)",
             "CREATE INDEX audit_log_by_user_time ON audit_log (user_id, created_at)",

             "CREATE TABLE credential_vaults ("
             " user_id TEXT PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,"
             " id TEXT NOT NULL,"
             " scope_type TEXT NOT NULL,"
             " vault_version BIGINT NOT NULL,"
             " salt TEXT NOT NULL,"
             " encrypted_vault_key TEXT NOT NULL,"
             " encrypted_blob TEXT NOT NULL,"
             " blob_sha256 TEXT NOT NULL,"
             " device_id TEXT NOT NULL,"
             " created_at BIGINT NOT NULL,"
             " updated_at BIGINT NOT NULL)",

             "CREATE TABLE vault_device_keys ("
             " user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,"
             " device_id TEXT NOT NULL,"
             " key_id TEXT NOT NULL,"
             " public_key TEXT NOT NULL,"
             " algorithm TEXT NOT NULL,"
             " created_at BIGINT NOT NULL,"
             " updated_at BIGINT NOT NULL,"
             " PRIMARY KEY (user_id, device_id, key_id))",
         }},
        {2,
         {
             // SSH connection settings per user. Passwords and private keys have no column on purpose.
             "CREATE TABLE ssh_connections ("
             " id TEXT PRIMARY KEY,"
             " user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,"
             " name TEXT NOT NULL,"
             " host TEXT NOT NULL,"
             " port INTEGER NOT NULL,"
             " username TEXT NOT NULL,"
             " auth_type INTEGER NOT NULL,"
             " connect_timeout INTEGER NOT NULL,"
             " keepalive_interval INTEGER NOT NULL,"
             " startup_command TEXT NOT NULL,"
             " compression INTEGER NOT NULL,"
             " strict_host_key_check INTEGER NOT NULL,"
             " jump_enabled INTEGER NOT NULL,"
             " jump_connection_id TEXT,"
             " created_at BIGINT NOT NULL,"
             " updated_at BIGINT NOT NULL)",
             "CREATE INDEX ssh_connections_by_user ON ssh_connections (user_id, created_at)",

             // Trusted SSH host keys, per user, host and port.
             "CREATE TABLE ssh_host_keys ("
             " user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,"
             " host TEXT NOT NULL,"
             " port INTEGER NOT NULL,"
             " fingerprint TEXT NOT NULL,"
             " created_at BIGINT NOT NULL,"
             " updated_at BIGINT NOT NULL,"
             " PRIMARY KEY (user_id, host, port))",
         }},
        {3,
         {
             // Conversations with the agents, their messages in order, and the run events kept with each
             // assistant message so that a reopened conversation replays what the user saw live.
             "CREATE TABLE agent_sessions ("
             " id TEXT PRIMARY KEY,"
             " user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,"
             " agent_type TEXT NOT NULL,"
             " title TEXT NOT NULL,"
             " message_count BIGINT NOT NULL,"
             " created_at BIGINT NOT NULL,"
             " updated_at BIGINT NOT NULL)",
             "CREATE INDEX agent_sessions_by_user ON agent_sessions (user_id, updated_at)",

             "CREATE TABLE agent_messages ("
             " id TEXT PRIMARY KEY,"
             " session_id TEXT NOT NULL REFERENCES agent_sessions (id) ON DELETE CASCADE,"
             " user_id TEXT NOT NULL,"
             " position BIGINT NOT NULL,"
             " role TEXT NOT NULL,"
             " content TEXT NOT NULL,"
             " run_id TEXT NOT NULL,"
             " metadata_json TEXT NOT NULL,"
             " created_at BIGINT NOT NULL,"
             " UNIQUE (session_id, position))",

             "CREATE TABLE agent_run_events ("
             " message_id TEXT NOT NULL REFERENCES agent_messages (id) ON DELETE CASCADE,"
             " user_id TEXT NOT NULL,"
             " step_index BIGINT NOT NULL,"
             " event_json TEXT NOT NULL,"
             " PRIMARY KEY (message_id, step_index))",

             // Commands the agent asked the user to approve; a confirmation uses one up.
             "CREATE TABLE agent_approvals ("
             " session_id TEXT NOT NULL REFERENCES agent_sessions (id) ON DELETE CASCADE,"
             " tool_call_id TEXT NOT NULL,"
             " user_id TEXT NOT NULL,"
             " run_id TEXT NOT NULL,"
             " command TEXT NOT NULL,"
             " risk_type TEXT NOT NULL,"
             " manual_only INTEGER NOT NULL,"
             " requested_at BIGINT NOT NULL,"
             " used_at BIGINT,"
             " PRIMARY KEY (session_id, tool_call_id))",
         }},
        {4,
         {
             // Counts the stores of a vault record, so that a client can upload on top of the copy it
             // merged with and never over one it has not seen.
             "ALTER TABLE credential_vaults ADD COLUMN revision BIGINT NOT NULL DEFAULT 0",
             // Revision 0 stands for "no record yet"; a record stored before this step is the first one.
             "UPDATE credential_vaults SET revision = 1",
         }},
    };
    return migrations;
}

// Returns the first error met, whether it comes from creating the bookkeeping table, from reading
// the version, from a step's statement, from recording a version or from the newer-schema check.
Expected<void> migrate(Database &database, const std::vector<Migration> &migrations)
{
    // This runs outside any step transaction. IF NOT EXISTS turns it into a no-op on a database
    // that already has the table, so migrate can be called at every start.
    auto created = database.withSession([](SqlSession &session) -> Expected<void> {
        auto done = session.execute("CREATE TABLE IF NOT EXISTS schema_migrations ("
                                    " version INTEGER PRIMARY KEY,"
                                    " applied_at BIGINT NOT NULL)");
        if (!done)
            return done.error();
        return {};
    });
    if (!created)
        return created;

    // The newest version is taken from the last entry, so the list has to end with its highest
    // step. With an empty list the loop below never runs, so nothing is checked or applied.
    const int newest = migrations.empty() ? 0 : migrations.back().version;
    for (const Migration &migration : migrations) {
        // Version check and step share one transaction, so two processes opening the same file at once
        // apply each step exactly once.
        auto applied = database.transaction([&](SqlSession &session) -> Expected<void> {
            // The highest applied version is read afresh inside each step's transaction, so a step
            // that another process applied in the meantime is seen here and skipped.
            auto rows = session.query("SELECT MAX(version) FROM schema_migrations");
            if (!rows)
                return rows.error();
            // An empty result counts as version 0.
            const std::int64_t current = rows->empty() ? 0 : rows->front().integer(0);
            // This check runs before every step. For example, a database at version 5 opened with
            // steps up to 4 fails here on the first step, before any of its statements run.
            if (current > newest)
                return failure(codes::StorageError,
                               "the database has schema version " + std::to_string(current) +
                                   ", newer than this server knows (" + std::to_string(newest) + ")");
            // Worked example: with steps 1 to 4 and a database at version 2, steps 1 and 2 return
            // here unchanged. Steps 3 and 4 then run in turn, each one seeing the version that the
            // step before it recorded.
            if (current >= migration.version)
                return {};
            // Statements run in list order. The first failing statement ends the step with its
            // error, and the version row below is not written, so the step is not recorded as
            // applied.
            for (const std::string &statement : migration.statements) {
                if (auto done = session.execute(statement); !done)
                    return done.error();
            }
            // The version row is written in the same transaction as the step's statements, so the
            // record of a step goes together with the statements it describes.
            auto recorded =
                session.execute("INSERT INTO schema_migrations (version, applied_at) VALUES (?, ?)",
                                {std::int64_t {migration.version}, nowMicros()});
            if (!recorded)
                return recorded.error();
            return {};
        });
        // The loop stops at the first step that fails, so later steps are not tried. Steps before
        // it have each already gone through their own transaction.
        if (!applied)
            return applied;
    }
    return {};
}

} // namespace brivane::server
