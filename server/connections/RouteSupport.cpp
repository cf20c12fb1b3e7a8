/*
 * Shared helpers for the record and link routes. They read and trim connectionId, fetch a record
 * scoped to the caller (or its live link), gather the user's pinned host-key fingerprints and
 * build the JSON answered for a record or a host key.
 */
#include "RouteSupport.h"

#include "ConnectionForm.h"
#include "ConnectionJson.h"
#include "SshFailure.h"
#include "core/Log.h"
#include "core/Text.h"

namespace brivane::server {

Failure connectionNotFound()
{
    return failure(codes::NotFound, "Connection not found");
}

Expected<std::string> connectionIdParameter(const HttpRequest &request)
{
    auto id = request.query("connectionId");
    // Surrounding whitespace is trimmed, so a blank or whitespace-only value is rejected as
    // missing.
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
    return ownedConnection(records, *id, userId);
}

Expected<ConnectionRecord> ownedConnection(ConnectionStore &records, const std::string &connectionId,
                                           const std::string &userId)
{
    // An empty or too-long id answers as not found without a store lookup. Because the lookup is
    // scoped to userId, another user's id also answers as not found.
    if (connectionId.empty() || connectionId.size() > MaxConnectionIdBytes)
        return connectionNotFound();
    auto found = records.find(userId, connectionId);
    if (!found)
        return found.error();
    if (!*found)
        return connectionNotFound();
    return std::move(**found);
}

Expected<OwnedLink> ownedLiveLink(ConnectionStore &records, ssh::LinkRegistry &links,
                                  const HttpRequest &request, const std::string &userId)
{
    auto record = ownedConnection(records, request, userId);
    if (!record)
        return record.error();
    auto link = links.find({userId, record->id});
    // A registered link that is no longer alive is treated the same as no link.
    if (!link || !link->isAlive())
        return sshNotConnected();
    return OwnedLink {std::move(*record), std::move(link)};
}

PinnedHostKeys pinnedHostKeys(TrustedHostKeyStore &store, const std::string &userId)
{
    PinnedHostKeys pinned;
    auto keys = store.fingerprints(userId);
    // A read failure is logged and yields an empty map, so records are still answered, just
    // without hostKeyFingerprint.
    if (!keys) {
        log::error("host_key_read_failed", {{"user", userId}, {"error", keys.error().message}});
        return pinned;
    }
    // Keys are stored under the host exactly as the store returns it. If two entries share a host
    // and port, the later one wins.
    for (TrustedHostKey &key : *keys)
        pinned[{std::move(key.host), key.port}] = std::move(key.fingerprint);
    return pinned;
}

nlohmann::json liveConnectionJson(ssh::LinkRegistry &links, const ConnectionRecord &record,
                                  const PinnedHostKeys &pinned)
{
    const ssh::LinkKey key {record.userId, record.id};
    nlohmann::json json = connectionJson(record, links.status(key), links.lastError(key));
    // Host keys are trusted per host, whatever the case of its name in the record.
    const auto found = pinned.find({asciiLower(record.host), record.port});
    if (found != pinned.end())
        json["hostKeyFingerprint"] = found->second;
    return json;
}

nlohmann::json hostKeyJson(const ssh::HostKeySeen &hostKey)
{
    return {{"fingerprint", hostKey.fingerprint}, {"event", ssh::hostKeyEventName(hostKey.event)}};
}

} // namespace brivane::server
