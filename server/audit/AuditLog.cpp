/*
 * Writes audit records, each with a new id and a strictly increasing timestamp. It also reads a
 * user's recent records back from the store.
 */
#include "AuditLog.h"

#include "core/Log.h"
#include "core/Random.h"
#include "core/Time.h"

namespace brivane::server {

// Strictly increasing per process, so "newest first" keeps the order in which things happened even within
// one microsecond.
std::int64_t AuditLog::nextTime()
{
    const std::int64_t now = nowMicros();
    std::int64_t last = m_lastTime.load();
    std::int64_t next = 0;
    // The loop retries when another thread changed m_lastTime in between; compare_exchange_weak
    // then reloads last. For example, now 100 with last 100 gives 101.
    do {
        next = std::max(now, last + 1);
    } while (!m_lastTime.compare_exchange_weak(last, next));
    return next;
}

void AuditLog::record(AuditEvent event)
{
    AuditRecord record;
    record.id = newUuid();
    record.userId = std::move(event.userId);
    record.connectionId = std::move(event.connectionId);
    record.actionType = std::move(event.actionType);
    record.result = std::move(event.result);
    record.ipAddress = std::move(event.ipAddress);
    record.detail = std::move(event.detail);
    record.createdAt = nextTime();
    // A failed write is only logged, because record returns nothing, so callers carry on whether
    // or not the record was stored.
    if (auto appended = m_store.append(record); !appended) {
        log::error("audit_write_failed",
                   {{"action", record.actionType},
                    {"result", record.result},
                    {"user", record.userId},
                    {"error", appended.error().message}});
    }
}

Expected<std::vector<AuditRecord>> AuditLog::recent(std::string_view userId, std::size_t limit)
{
    return m_store.recentForUser(userId, limit);
}

} // namespace brivane::server
