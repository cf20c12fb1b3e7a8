#include "ConnectionRoutes.h"
#include "RouteSupport.h"
#include "core/Text.h"
#include "http/Envelope.h"

namespace brivane::server {

namespace {

constexpr RouteOptions NoBody {16 * 1024};

// The pin belongs to the user's host and port, not to the one record: forgetting it through one connection
// forgets it for every connection of the user to that address.
HttpResponse forgetHostKey(ConnectionServices services, const HttpRequest &request, const Caller &caller)
{
    auto record = ownedConnection(services.records, request, caller.userId);
    if (!record)
        return failureResponse(record.error());
    // Keys are pinned under the host name in lower case (see liveConnectionJson).
    const std::string host = asciiLower(record->host);
    auto forgotten = services.hostKeys.forget(caller.userId, host, record->port);
    const std::string address = ssh::endpointLabel(host, static_cast<std::uint16_t>(record->port));
    if (!forgotten) {
        services.auditLog.record({audit::HostKeyForget, audit::Failed, caller.userId, record->id,
                                  request.clientAddress,
                                  "could not forget the trusted host key of " + address});
        return failureResponse(forgotten.error());
    }
    services.auditLog.record(
        {audit::HostKeyForget, audit::Success, caller.userId, record->id, request.clientAddress,
         (*forgotten ? "forgot the trusted host key of " : "no trusted host key to forget for ") + address});
    return envelopeOk({{"host", host}, {"port", record->port}, {"forgotten", *forgotten}});
}

} // namespace

void addHostKeyRoutes(Router &router, ConnectionServices services)
{
    router.addAuthenticated(
        HttpMethod::Post, "/api/v1/ssh/forget_host_key",
        [services](const HttpRequest &request, const Caller &caller) {
            return forgetHostKey(services, request, caller);
        },
        NoBody);
}

} // namespace brivane::server
