/*
 * Declares the SQL implementations of the storage interfaces. Each class holds only a reference to
 * a Database and borrows a connection through it on each call. One Database can therefore back all
 * of them, and it must outlive them.
 */
#pragma once

#include "SqlDatabase.h"
#include "Storage.h"

namespace brivane::server {

// The stores written against Database with portable SQL; a PostgreSQL Database serves them unchanged.

class SqlUserStore : public UserStore
{
public:
    explicit SqlUserStore(Database &database) : m_database(database) { }
    // Fails with EmailTaken when the insert breaks any table constraint.
    Expected<void> insert(const UserRecord &user) override;
    Expected<std::optional<UserRecord>> findByEmail(std::string_view email) override;
    Expected<std::optional<UserRecord>> findById(std::string_view id) override;

private:
    // Shared by both lookups. The column name is spliced into the SQL, so it may only be one of
    // the fixed names its callers pass.
    Expected<std::optional<UserRecord>> findOne(std::string_view column, std::string_view value);
    // A reference, not ownership: the Database is owned by whoever built this store.
    Database &m_database;
};

class SqlTokenStore : public TokenStore
{
public:
    explicit SqlTokenStore(Database &database) : m_database(database) { }
    Expected<void> insert(const AccessTokenRecord &token) override;
    // Yields the token id and user id only for a token that is unrevoked, expires strictly after
    // now, and belongs to an active user.
    Expected<std::optional<TokenOwner>> findValid(std::string_view tokenHash, std::int64_t now) override;
    // Keeps the time of the first revocation, so revoking again changes nothing.
    Expected<void> revoke(std::string_view tokenId, std::int64_t now) override;
    // Removes tokens whose expiry is strictly earlier than time, whether revoked or not.
    Expected<void> deleteExpiredBefore(std::int64_t time) override;

private:
    Database &m_database;
};

class SqlVaultStore : public VaultStore
{
public:
    explicit SqlVaultStore(Database &database) : m_database(database) { }
    Expected<std::optional<VaultRecord>> find(std::string_view userId) override;
    // expectedRevision selects the mode. A positive value updates only that revision, any other
    // engaged value only creates a vault, and nullopt creates or overwrites unconditionally. The
    // result is the stored record with its new revision.
    Expected<VaultRecord> save(const VaultRecord &record,
                               std::optional<std::int64_t> expectedRevision) override;
    // Rejects the key once the user already holds maxKeys other keys; replacing an existing device
    // and key id does not count against the limit.
    Expected<void> saveDeviceKey(const DeviceKeyRecord &key, std::size_t maxKeys) override;
    // Returned ordered by creation time, then by device id and key id.
    Expected<std::vector<DeviceKeyRecord>> deviceKeys(std::string_view userId) override;

private:
    Database &m_database;
};

class SqlAuditStore : public AuditStore
{
public:
    explicit SqlAuditStore(Database &database) : m_database(database) { }
    Expected<void> append(const AuditRecord &record) override;
    Expected<std::vector<AuditRecord>> recentForUser(std::string_view userId, std::size_t limit) override;

private:
    Database &m_database;
};

class SqlConnectionStore : public ConnectionStore
{
public:
    explicit SqlConnectionStore(Database &database) : m_database(database) { }
    Expected<void> insert(const ConnectionRecord &record, std::size_t maxPerUser) override;
    Expected<std::optional<ConnectionRecord>> update(const ConnectionRecord &record) override;
    Expected<bool> remove(std::string_view userId, std::string_view id) override;
    Expected<std::optional<ConnectionRecord>> find(std::string_view userId, std::string_view id) override;
    Expected<std::vector<ConnectionRecord>> list(std::string_view userId) override;

private:
    Database &m_database;
};

class SqlHostKeyStore : public TrustedHostKeyStore
{
public:
    explicit SqlHostKeyStore(Database &database) : m_database(database) { }
    Expected<std::vector<TrustedHostKey>> fingerprints(std::string_view userId) override;
    // Empty when the user has not trusted this host and port.
    Expected<std::optional<std::string>> fingerprint(std::string_view userId, std::string_view host,
                                                     int port) override;
    Expected<void> trust(std::string_view userId, std::string_view host, int port,
                         std::string_view fingerprint, std::int64_t now) override;
    // True when an entry was removed, false when none matched.
    Expected<bool> forget(std::string_view userId, std::string_view host, int port) override;

private:
    Database &m_database;
};

class SqlAgentStore : public AgentStore
{
public:
    explicit SqlAgentStore(Database &database) : m_database(database) { }
    Expected<void> createSession(const AgentSessionRecord &session) override;
    Expected<std::optional<AgentSessionRecord>> findSession(std::string_view userId,
                                                            std::string_view sessionId) override;
    Expected<std::vector<AgentSessionRecord>> listSessions(std::string_view userId, std::string_view agentType,
                                                           std::size_t limit) override;
    Expected<bool> appendMessage(std::string_view userId, const AgentMessageRecord &message,
                                 std::string_view title) override;
    Expected<std::vector<AgentMessageRecord>> messages(std::string_view userId, std::string_view sessionId,
                                                       std::size_t limit) override;
    Expected<void> addApproval(std::string_view userId, const AgentApprovalRecord &approval) override;
    Expected<std::optional<AgentApprovalRecord>> takeApproval(std::string_view userId,
                                                              std::string_view sessionId,
                                                              std::string_view command,
                                                              std::int64_t now) override;

private:
    Database &m_database;
};

} // namespace brivane::server
