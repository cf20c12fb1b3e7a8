#pragma once

#include "ConnectionRoutes.h"
#include "http/HttpMessage.h"

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

// Pieces shared by the record routes and the link routes.
namespace brivane::server {

Failure connectionNotFound();

// The `connectionId` query parameter; a failure when it is missing or empty.
Expected<std::string> connectionIdParameter(const HttpRequest &request);

// The caller's record named by the request's `connectionId`, or the failure to answer.
Expected<ConnectionRecord> ownedConnection(ConnectionStore &records, const HttpRequest &request,
                                           const std::string &userId);

// The caller's record named by the request's `connectionId` and its live link, or the failure to answer
// (sshNotConnected() when there is no live link).
struct OwnedLink
{
    ConnectionRecord record;
    std::shared_ptr<ssh::SshLink> link;
};
Expected<OwnedLink> ownedLiveLink(ConnectionStore &records, ssh::LinkRegistry &links,
                                  const HttpRequest &request, const std::string &userId);

// The caller's record with that id, or the failure to answer (a missing one for any id not theirs).
Expected<ConnectionRecord> ownedConnection(ConnectionStore &records, const std::string &connectionId,
                                           const std::string &userId);

// The host key fingerprints a user trusts, by lower-case host and port.
using PinnedHostKeys = std::map<std::pair<std::string, int>, std::string>;

// Every key the user trusts; none when they cannot be read (the failure is logged: a record is still worth
// answering without its key).
PinnedHostKeys pinnedHostKeys(TrustedHostKeyStore &store, const std::string &userId);

// The record with its link's status now, and with hostKeyFingerprint when `pinned` holds a key for its host.
nlohmann::json liveConnectionJson(ssh::LinkRegistry &links, const ConnectionRecord &record,
                                  const PinnedHostKeys &pinned = {});

// data.hostKey of the connect and test answers.
nlohmann::json hostKeyJson(const ssh::HostKeySeen &hostKey);

} // namespace brivane::server
