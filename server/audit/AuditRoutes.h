#pragma once

#include "AuditLog.h"
#include "http/Router.h"

namespace brivane::server {

inline constexpr std::size_t DefaultAuditLimit = 20;
inline constexpr std::size_t MaxAuditLimit = 100;

// GET /api/v1/audit_logs/recent?limit=N: the caller's own newest entries, N clamped to 1..MaxAuditLimit.
void addAuditRoutes(Router &router, AuditLog &auditLog);

} // namespace brivane::server
