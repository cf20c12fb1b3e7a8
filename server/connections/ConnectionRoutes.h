#pragma once

#include "WorkerPool.h"
#include "audit/AuditLog.h"
#include "http/Router.h"
#include "ssh/LinkRegistry.h"
#include "store/ConnectionStore.h"
#include "store/TrustedHostKeyStore.h"

#include <cstddef>

namespace brivane::server {

namespace audit {
inline constexpr const char *Connect = "CONNECT";
inline constexpr const char *Disconnect = "DISCONNECT";
inline constexpr const char *ConnectionCreate = "CONNECTION_CREATE";
inline constexpr const char *ConnectionUpdate = "CONNECTION_UPDATE";
inline constexpr const char *ConnectionDelete = "CONNECTION_DELETE";
inline constexpr const char *ConnectionTest = "CONNECTION_TEST";
inline constexpr const char *HostKeyForget = "HOST_KEY_FORGET";
} // namespace audit

struct ConnectionServices
{
    ConnectionStore &records;
    ssh::LinkRegistry &links;
    WorkerPool &sshWorkers;
    AuditLog &auditLog;
    TrustedHostKeyStore &hostKeys;
    std::size_t maxRecordsPerUser = 10000;
};

// The connection calls under /api/v1/ssh/, each for the caller's own records only (another user's id
// answers as a missing record):
//   POST create_connection, POST update_connection  — the connection form → the record
//   POST delete_connection?connectionId=…           — also closes its link
//   GET  get_connection?connectionId=…, GET connection_list — records with their live status and, when the
//                                                           user trusts a key for the host,
//                                                           hostKeyFingerprint
void addConnectionRecordRoutes(Router &router, ConnectionServices services);

//   POST connect?connectionId=…   — credentials in the body, used for this connect only
//   POST test_connection          — the connection form with credentials; connects and disconnects
// Both answer data.hostKey {fingerprint, event} once the server's key was judged, and so does the refusal
// of a changed key.
//   POST disconnect?connectionId=…
// Connect and test wait on the network, so they run on the SSH worker threads.
void addLinkRoutes(Router &router, ConnectionServices services);

//   POST forget_host_key?connectionId=…  — removes the key the user trusts for the connection's host and
//                                          port (every connection of the user to that address), so the next
//                                          strict connect trusts on first use again; data {host, port,
//                                          forgotten}
void addHostKeyRoutes(Router &router, ConnectionServices services);

inline void addConnectionRoutes(Router &router, ConnectionServices services)
{
    addConnectionRecordRoutes(router, services);
    addLinkRoutes(router, services);
    addHostKeyRoutes(router, services);
}

} // namespace brivane::server
