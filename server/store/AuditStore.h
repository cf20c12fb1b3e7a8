#pragma once

#include "core/Expected.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::server {

struct AuditRecord
{
    std::string id;
    std::string userId; // "" when no account is known (a failed sign-in for an unknown e-mail)
    std::string connectionId; // "" when the action concerns no connection
    std::string actionType;
    std::string result;
    std::string ipAddress;
    std::string detail;
    std::int64_t createdAt = 0;
};

// Append-only: there is no update and no delete.
class AuditStore
{
public:
    virtual ~AuditStore() = default;
    virtual Expected<void> append(const AuditRecord &record) = 0;
    // The user's newest records first.
    virtual Expected<std::vector<AuditRecord>> recentForUser(std::string_view userId, std::size_t limit) = 0;
};

} // namespace brivane::server
