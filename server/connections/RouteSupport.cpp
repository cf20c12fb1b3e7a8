#include "RouteSupport.h"

#include "ConnectionForm.h"
#include "ConnectionJson.h"
#include "core/Text.h"

namespace brivane::server {

Failure connectionNotFound()
{
    return failure(codes::NotFound, "Connection not found");
}

Expected<std::string> connectionIdParameter(const HttpRequest &request)
{
    auto id = request.query("connectionId");
    if (!id || trimmed(*id).empty())
        return failure(codes::InvalidArgument, "connectionId: is required");
    return std::string(trimmed(*id));
}

Expected<ConnectionRecord> ownedConnection(ConnectionStore &records, const HttpRequest &request,
                                           const std::string &userId)
{
    auto id = connectionIdParameter(request);
    if (!id)
        return id.error();
    if (id->size() > MaxConnectionIdBytes)
        return connectionNotFound();
    auto found = records.find(userId, *id);
    if (!found)
        return found.error();
    if (!*found)
        return connectionNotFound();
    return std::move(**found);
}

nlohmann::json liveConnectionJson(ssh::LinkRegistry &links, const ConnectionRecord &record)
{
    const ssh::LinkKey key {record.userId, record.id};
    return connectionJson(record, links.status(key), links.lastError(key));
}

} // namespace brivane::server
