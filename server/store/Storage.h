#pragma once

#include "AgentStore.h"
#include "AuditStore.h"
#include "ConnectionStore.h"
#include "TokenStore.h"
#include "TrustedHostKeyStore.h"
#include "UserStore.h"
#include "VaultStore.h"

#include <filesystem>
#include <memory>

namespace brivane::server {

// Everything the service keeps, one store per kind of record. Every store is safe to use from any thread.
class Storage
{
public:
    virtual ~Storage() = default;
    virtual UserStore &users() = 0;
    virtual TokenStore &tokens() = 0;
    virtual VaultStore &vaults() = 0;
    virtual AuditStore &audit() = 0;
    virtual ConnectionStore &connections() = 0;
    virtual TrustedHostKeyStore &hostKeys() = 0;
    virtual AgentStore &agents() = 0;
};

// Opens the SQLite file (creating it and its schema when needed) and brings the schema up to date.
Expected<std::unique_ptr<Storage>> openSqliteStorage(const std::filesystem::path &file);

} // namespace brivane::server
