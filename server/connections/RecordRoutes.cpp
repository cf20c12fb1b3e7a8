/*
 * Serves the routes that create, update, delete, read and list a user's saved SSH connection
 * records. Each handler runs synchronously: it parses the body or reads connectionId from the
 * query, checks ownership against the caller's id, writes through the ConnectionStore, records an
 * audit entry and answers with liveConnectionJson. That JSON merges the record with its link's
 * current status and any pinned host key. Secrets in a form body are discarded, never stored.
 * Deleting a record also drops its live link.
 */
#include "ConnectPlan.h"
#include "ConnectionForm.h"
#include "ConnectionJson.h"
#include "ConnectionRoutes.h"
#include "RouteSupport.h"
#include "core/Random.h"
#include "core/Time.h"
#include "http/Envelope.h"

namespace brivane::server {

namespace {

constexpr RouteOptions FormBody {MaxFormWithSecretsBytes};
constexpr RouteOptions NoBody {16 * 1024};

// For example, a record named web gives "\"web\" (" + accountLabel + ")", followed by " through
// jump host <id>" when jumping is on.
std::string describe(const ConnectionRecord &record)
{
    std::string text = "\"" + record.name + "\" (" + accountLabel(record) + ")";
    if (record.jumpEnabled)
        text += " through jump host " + record.jumpConnectionId;
    return text;
}

// A jump host must be another record of the same user.
Expected<void> checkJumpHost(ConnectionStore &records, const ConnectionRecord &record)
{
    // Records without a jump host pass. Otherwise findJumpHost's failure is returned as is; its
    // own record id is passed along with the owner and jump id.
    if (!record.jumpEnabled)
        return {};
    auto jump = findJumpHost(records, record.userId, record.jumpConnectionId, record.id);
    if (!jump)
        return jump.error();
    return {};
}

HttpResponse createConnection(ConnectionServices services, const HttpRequest &request, const Caller &caller)
{
    auto body = JsonBody::parse(request.body);
    if (!body)
        return failureResponse(body.error());
    // Record forms keep no credentials; discardSecrets strips them from the body before the form
    // is read.
    discardSecrets(*body);
    auto record = readConnectionForm(*body, NameRule::Required);
    if (!record)
        return failureResponse(record.error());
    // The owner comes from the caller, never from the body, and is set before the jump host check
    // that looks up records by owner.
    record->userId = caller.userId;
    if (auto jump = checkJumpHost(services.records, *record); !jump)
        return failureResponse(jump.error());

    record->id = newUuid();
    // Both timestamps share one reading, so a new record starts with createdAt equal to updatedAt.
    record->createdAt = record->updatedAt = nowMicros();
    // The store enforces maxRecordsPerUser on insert, and its failure is returned as the answer.
    if (auto saved = services.records.insert(*record, services.maxRecordsPerUser); !saved)
        return failureResponse(saved.error());
    services.auditLog.record({audit::ConnectionCreate, audit::Success, caller.userId, record->id,
                              request.clientAddress, "created connection " + describe(*record)});
    return envelopeOk(
        liveConnectionJson(services.links, *record, pinnedHostKeys(services.hostKeys, caller.userId)));
}

HttpResponse updateConnection(ConnectionServices services, const HttpRequest &request, const Caller &caller)
{
    auto body = JsonBody::parse(request.body);
    if (!body)
        return failureResponse(body.error());
    discardSecrets(*body);
    const std::string id = body->requiredString("connectionId", MaxConnectionIdBytes);
    auto record = readConnectionForm(*body, NameRule::Required);
    if (!record)
        return failureResponse(record.error());

    // Only a record the caller owns can be updated; any other id answers as not found.
    auto existing = services.records.find(caller.userId, id);
    if (!existing)
        return failureResponse(existing.error());
    if (!*existing)
        return failureResponse(connectionNotFound());
    // The id and owner are forced onto the parsed form so the update cannot move a record to
    // another id or user.
    record->id = id;
    record->userId = caller.userId;
    if (auto jump = checkJumpHost(services.records, *record); !jump)
        return failureResponse(jump.error());

    record->updatedAt = nowMicros();
    auto updated = services.records.update(*record);
    if (!updated)
        return failureResponse(updated.error());
    // The record may vanish between find and update; the store then reports nothing updated, which
    // answers as not found.
    if (!*updated)
        return failureResponse(connectionNotFound());
    services.auditLog.record({audit::ConnectionUpdate, audit::Success, caller.userId, id,
                              request.clientAddress, "updated connection " + describe(**updated)});
    // A live link keeps running with the settings it was opened with; the new ones apply from the next
    // connect.
    return envelopeOk(
        liveConnectionJson(services.links, **updated, pinnedHostKeys(services.hostKeys, caller.userId)));
}

// Removes the record first, then drops any live link under the same key, so no link outlives its
// record.
HttpResponse deleteConnection(ConnectionServices services, const HttpRequest &request, const Caller &caller)
{
    auto record = ownedConnection(services.records, request, caller.userId);
    if (!record)
        return failureResponse(record.error());
    auto removed = services.records.remove(caller.userId, record->id);
    if (!removed)
        return failureResponse(removed.error());
    if (!*removed)
        return failureResponse(connectionNotFound());
    services.links.disconnect(ssh::LinkKey {caller.userId, record->id});
    services.auditLog.record({audit::ConnectionDelete, audit::Success, caller.userId, record->id,
                              request.clientAddress, "deleted connection " + describe(*record)});
    return envelopeOk(nullptr);
}

HttpResponse getConnection(ConnectionServices services, const HttpRequest &request, const Caller &caller)
{
    auto record = ownedConnection(services.records, request, caller.userId);
    if (!record)
        return failureResponse(record.error());
    return envelopeOk(
        liveConnectionJson(services.links, *record, pinnedHostKeys(services.hostKeys, caller.userId)));
}

HttpResponse listConnections(ConnectionServices services, const Caller &caller)
{
    auto records = services.records.list(caller.userId);
    if (!records)
        return failureResponse(records.error());
    // Pinned keys are read once and shared across every record in the list.
    const PinnedHostKeys pinned = pinnedHostKeys(services.hostKeys, caller.userId);
    nlohmann::json list = nlohmann::json::array();
    for (const ConnectionRecord &record : *records)
        list.push_back(liveConnectionJson(services.links, record, pinned));
    return envelopeOk(list);
}

} // namespace

void addConnectionRecordRoutes(Router &router, ConnectionServices services)
{
    router.addAuthenticated(
        HttpMethod::Post, "/api/v1/ssh/create_connection",
        [services](const HttpRequest &request, const Caller &caller) {
            return createConnection(services, request, caller);
        },
        FormBody);
    router.addAuthenticated(
        HttpMethod::Post, "/api/v1/ssh/update_connection",
        [services](const HttpRequest &request, const Caller &caller) {
            return updateConnection(services, request, caller);
        },
        FormBody);
    router.addAuthenticated(
        HttpMethod::Post, "/api/v1/ssh/delete_connection",
        [services](const HttpRequest &request, const Caller &caller) {
            return deleteConnection(services, request, caller);
        },
        NoBody);
    router.addAuthenticated(HttpMethod::Get, "/api/v1/ssh/get_connection",
                            [services](const HttpRequest &request, const Caller &caller) {
                                return getConnection(services, request, caller);
                            });
    router.addAuthenticated(
        HttpMethod::Get, "/api/v1/ssh/connection_list",
        [services](const HttpRequest &, const Caller &caller) { return listConnections(services, caller); });
}

} // namespace brivane::server
