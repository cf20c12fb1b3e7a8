/*
 * Registers the authenticated route that lists the caller's own newest audit entries. The limit
 * query is parsed and clamped, AuditLog::recent is asked for that many records of caller.userId,
 * and entryJson maps each record to a JSON object whose createdAt is turned from microseconds into
 * ISO time.
 */
#include "AuditRoutes.h"

#include "core/Time.h"
#include "http/Envelope.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

namespace brivane::server {

namespace {

nlohmann::json entryJson(const AuditRecord &record)
{
    return {{"id", record.id},
            {"actionType", record.actionType},
            {"result", record.result},
            {"userId", record.userId},
            {"connectionId", record.connectionId},
            {"ipAddress", record.ipAddress},
            {"detail", record.detail},
            {"createdAt", isoTimeFromMicros(record.createdAt)}};
}

} // namespace

void addAuditRoutes(Router &router, AuditLog &auditLog)
{
    router.addAuthenticated(
        HttpMethod::Get, "/api/v1/audit_logs/recent",
        [&auditLog](const HttpRequest &request, const Caller &caller) {
            std::size_t limit = DefaultAuditLimit;
            // A missing or empty limit keeps DefaultAuditLimit (20).
            if (const auto text = request.query("limit"); text && !text->empty()) {
                long long requested = 0;
                const auto [end, error] =
                    std::from_chars(text->data(), text->data() + text->size(), requested);
                const bool whole = end == text->data() + text->size();
                // A whole number too large for long long is clamped instead of refused:
                // "-99999999999999999999" becomes 1 and a huge positive one becomes MaxAuditLimit.
                // Trailing text such as "5x", or no digits at all, gives a 400.
                if (error == std::errc::result_out_of_range && whole)
                    requested = text->front() == '-' ? 1 : static_cast<long long>(MaxAuditLimit);
                else if (error != std::errc {} || !whole)
                    return envelopeError(400, codes::InvalidArgument, "limit: must be a whole number");
                // Values in range are clamped as well: 0 or -3 give 1, and 500 gives 100.
                limit = static_cast<std::size_t>(
                    std::clamp<long long>(requested, 1, static_cast<long long>(MaxAuditLimit)));
            }
            auto records = auditLog.recent(caller.userId, limit);
            if (!records)
                return failureResponse(records.error());
            nlohmann::json entries = nlohmann::json::array();
            for (const AuditRecord &record : *records)
                entries.push_back(entryJson(record));
            return envelopeOk(entries);
        });
}

} // namespace brivane::server
