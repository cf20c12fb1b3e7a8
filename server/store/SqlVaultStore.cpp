/*
 * Stores one encrypted credential vault per user, along with that user's device public keys. Vault
 * writes use an optimistic revision counter. save runs its write and a read-back inside one
 * transaction, so the caller gets the record exactly as stored, including the id and revision the
 * database assigned. saveDeviceKey likewise checks its per-user limit and writes in one
 * transaction, so the count it tests is the one the insert sees.
 */
#include "SqlStores.h"
#include "core/Random.h"

namespace brivane::server {

namespace {

// Indexes follow the SELECT list in findVault, so the two must change together.
VaultRecord vaultFromRow(const SqlRow &row)
{
    VaultRecord record;
    record.userId = row.text(0);
    record.id = row.text(1);
    record.scopeType = row.text(2);
    record.vaultVersion = row.integer(3);
    record.salt = row.text(4);
    record.encryptedVaultKey = row.text(5);
    record.encryptedBlob = row.text(6);
    record.blobSha256 = row.text(7);
    record.deviceId = row.text(8);
    record.createdAt = row.integer(9);
    record.updatedAt = row.integer(10);
    record.revision = row.integer(11);
    return record;
}

// Takes a session rather than the Database so that save can read back inside its own transaction.
Expected<std::optional<VaultRecord>> findVault(SqlSession &session, std::string_view userId)
{
    auto rows = session.query("SELECT user_id, id, scope_type, vault_version, salt, encrypted_vault_key,"
                              " encrypted_blob, blob_sha256, device_id, created_at, updated_at, revision"
                              " FROM credential_vaults WHERE user_id = ?",
                              {std::string(userId)});
    if (!rows)
        return rows.error();
    if (rows->empty())
        return std::optional<VaultRecord>();
    return std::optional<VaultRecord>(vaultFromRow(rows->front()));
}

} // namespace

Expected<std::optional<VaultRecord>> SqlVaultStore::find(std::string_view userId)
{
    std::optional<VaultRecord> found;
    // A plain session is enough here, because a single read needs no transaction.
    auto done = m_database.withSession([&](SqlSession &session) -> Expected<void> {
        auto vault = findVault(session, userId);
        if (!vault)
            return vault.error();
        found = std::move(*vault);
        return {};
    });
    if (!done)
        return done.error();
    return found;
}

Expected<VaultRecord> SqlVaultStore::save(const VaultRecord &record,
                                          std::optional<std::int64_t> expectedRevision)
{
    VaultRecord saved;
    auto done = m_database.transaction([&](SqlSession &session) -> Expected<void> {
        // The revision test sits in the statement itself, so two stores racing on the same revision
        // cannot both pass it, whatever the isolation level of the backend.
        std::string sql;
        std::vector<SqlValue> params;
        // Example: the stored vault is at revision 3. An expectedRevision of 3 updates it to 4,
        // while an expectedRevision of 2 matches no row and is reported as a conflict.
        if (expectedRevision && *expectedRevision > 0) {
            sql = "UPDATE credential_vaults SET scope_type = ?, vault_version = ?, salt = ?,"
                  " encrypted_vault_key = ?, encrypted_blob = ?, blob_sha256 = ?, device_id = ?,"
                  " updated_at = ?, revision = revision + 1 WHERE user_id = ? AND revision = ?";
            params = {record.scopeType, record.vaultVersion, record.salt, record.encryptedVaultKey,
                      record.encryptedBlob, record.blobSha256, record.deviceId, record.updatedAt,
                      record.userId, *expectedRevision};
        } else {
            // Reached when expectedRevision is unset, zero or negative. A new row always starts at
            // revision 1 with a fresh id, and both created_at and updated_at take
            // record.updatedAt.
            sql = "INSERT INTO credential_vaults (user_id, id, scope_type, vault_version, salt,"
                  " encrypted_vault_key, encrypted_blob, blob_sha256, device_id, created_at, updated_at,"
                  " revision) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1) ON CONFLICT (user_id)";
            // An engaged non-positive revision means the caller expects no vault yet, so an
            // existing row is left alone and counts as zero changes. With no revision, the
            // existing row is overwritten, its id and created_at are kept, and its revision is
            // bumped.
            sql += expectedRevision
                       ? " DO NOTHING"
                       : " DO UPDATE SET scope_type = excluded.scope_type,"
                         " vault_version = excluded.vault_version, salt = excluded.salt,"
                         " encrypted_vault_key = excluded.encrypted_vault_key,"
                         " encrypted_blob = excluded.encrypted_blob, blob_sha256 = excluded.blob_sha256,"
                         " device_id = excluded.device_id, updated_at = excluded.updated_at,"
                         " revision = credential_vaults.revision + 1";
            params = {record.userId, newUuid(), record.scopeType, record.vaultVersion, record.salt,
                      record.encryptedVaultKey, record.encryptedBlob, record.blobSha256, record.deviceId,
                      record.updatedAt, record.updatedAt};
        }
        auto changed = session.execute(sql, params);
        if (!changed)
            return changed.error();
        // Zero changed rows means either the revision test or the DO NOTHING branch rejected the
        // write; returning a failure rolls the transaction back.
        if (*changed == 0)
            return failure(VaultConflictCode, "The cloud vault was changed by another device");
        // Read back on the same connection inside the transaction, so the returned revision is the
        // one just written.
        auto vault = findVault(session, record.userId);
        if (!vault)
            return vault.error();
        if (!*vault)
            return failure(codes::StorageError, "the saved vault record could not be read back");
        saved = std::move(**vault);
        return {};
    });
    if (!done)
        return done.error();
    return saved;
}

Expected<void> SqlVaultStore::saveDeviceKey(const DeviceKeyRecord &key, std::size_t maxKeys)
{
    return m_database.transaction([&](SqlSession &session) -> Expected<void> {
        // Counts the user's keys other than the one being written, so saving an existing device
        // and key id again never trips the limit.
        auto others = session.query("SELECT COUNT(*) FROM vault_device_keys WHERE user_id = ?"
                                    " AND NOT (device_id = ? AND key_id = ?)",
                                    {key.userId, key.deviceId, key.keyId});
        if (!others)
            return others.error();
        // Example with maxKeys 5: five other keys reject a new key, while four others allow it. A
        // maxKeys of 0 rejects every write.
        if (!others->empty() && static_cast<std::size_t>(others->front().integer(0)) >= maxKeys)
            return failure(codes::LimitExceeded,
                           "this account already holds " + std::to_string(maxKeys) + " device keys");
        // On conflict the public key, algorithm and updated_at change but created_at stays, which
        // keeps the key's place in the order deviceKeys returns.
        auto upserted = session.execute(
            "INSERT INTO vault_device_keys (user_id, device_id, key_id, public_key, algorithm, created_at,"
            " updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)"
            " ON CONFLICT (user_id, device_id, key_id) DO UPDATE SET public_key = excluded.public_key,"
            " algorithm = excluded.algorithm, updated_at = excluded.updated_at",
            {key.userId, key.deviceId, key.keyId, key.publicKey, key.algorithm, key.updatedAt,
             key.updatedAt});
        if (!upserted)
            return upserted.error();
        return {};
    });
}

Expected<std::vector<DeviceKeyRecord>> SqlVaultStore::deviceKeys(std::string_view userId)
{
    auto rows = queryRows(m_database,
                          "SELECT user_id, device_id, key_id, public_key, algorithm, created_at, updated_at"
                          " FROM vault_device_keys WHERE user_id = ? ORDER BY created_at, device_id, key_id",
                          {std::string(userId)});
    if (!rows)
        return rows.error();
    std::vector<DeviceKeyRecord> keys;
    for (const SqlRow &row : *rows) {
        keys.push_back(DeviceKeyRecord {row.text(0), row.text(1), row.text(2), row.text(3), row.text(4),
                                        row.integer(5), row.integer(6)});
    }
    return keys;
}

} // namespace brivane::server
