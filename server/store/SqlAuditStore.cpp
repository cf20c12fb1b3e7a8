/*
 * Writes audit rows with single INSERT statements and reads back a user's most recent ones. No
 * statement here changes or deletes a row.
 */
#include "SqlStores.h"

namespace brivane::server {

Expected<void> SqlAuditStore::append(const AuditRecord &record)
{
    return executeStatement(m_database,
                            "INSERT INTO audit_log (id, user_id, connection_id, action_type, result,"
                            " ip_address, detail, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                            {record.id, record.userId, record.connectionId, record.actionType, record.result,
                             record.ipAddress, record.detail, record.createdAt});
}

// Rows with the same created_at are ordered by id, descending, which keeps the order stable. A
// limit of 0 yields an empty list.
Expected<std::vector<AuditRecord>> SqlAuditStore::recentForUser(std::string_view userId, std::size_t limit)
{
    auto rows = queryRows(m_database,
                          "SELECT id, user_id, connection_id, action_type, result, ip_address, detail,"
                          " created_at FROM audit_log WHERE user_id = ?"
                          " ORDER BY created_at DESC, id DESC LIMIT ?",
                          {std::string(userId), static_cast<std::int64_t>(limit)});
    if (!rows)
        return rows.error();
    std::vector<AuditRecord> records;
    for (const SqlRow &row : *rows) {
        // The values follow the SELECT column order, which matches AuditRecord's field order.
        records.push_back(AuditRecord {row.text(0), row.text(1), row.text(2), row.text(3), row.text(4),
                                       row.text(5), row.text(6), row.integer(7)});
    }
    return records;
}

} // namespace brivane::server
