#pragma once

#include "store/AuditStore.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace brivane::server {

namespace audit {
// `result` values.
inline constexpr const char *Success = "SUCCESS";
inline constexpr const char *Blocked = "BLOCKED"; // refused by a rule (throttling, a host-key change)
inline constexpr const char *Failed = "FAILED"; // tried and did not work

// `actionType` values written so far; each area adds its own beside these.
inline constexpr const char *Login = "LOGIN";
inline constexpr const char *Signup = "SIGNUP";
inline constexpr const char *Logout = "LOGOUT";
inline constexpr const char *VaultUpload = "VAULT_UPLOAD";
} // namespace audit

struct AuditEvent
{
    std::string actionType;
    std::string result;
    std::string userId;
    std::string connectionId;
    std::string ipAddress;
    std::string detail; // plain words for a person; never a password, key or token
};

// The append-only record of what users did. Writing never fails the action it describes: a storage failure
// is written to the log instead.
class AuditLog
{
public:
    explicit AuditLog(AuditStore &store) : m_store(store) { }

    void record(AuditEvent event);
    Expected<std::vector<AuditRecord>> recent(std::string_view userId, std::size_t limit);

private:
    std::int64_t nextTime();

    AuditStore &m_store;
    std::atomic<std::int64_t> m_lastTime {0};
};

} // namespace brivane::server
