#pragma once

#include "audit/AuditLog.h"
#include "http/Authenticator.h"
#include "http/Router.h"
#include "ssh/LinkRegistry.h"
#include "store/ConnectionStore.h"
#include "terminal/TerminalWork.h"

namespace brivane::server {

namespace audit {
inline constexpr const char *TerminalOpen = "TERMINAL_OPEN";
inline constexpr const char *TerminalExec = "TERMINAL_EXEC";
} // namespace audit

namespace terminal {

struct TerminalServices
{
    ConnectionStore &records;
    ssh::LinkRegistry &links;
    TerminalWork &work;
    AuditLog &auditLog;
    // Checks the token of the stream's auth frame (the upgrade request itself carries none).
    const Authenticator &authenticator;
};

// Terminal sessions on the live link of one of the caller's connections. Another user's session answers
// exactly as one that does not exist (ILLEGAL_PARAMETER, "不存在"); another user's connection as a missing
// one; a connection without a live link with SSH_NOT_CONNECTED.
//   POST /api/v1/ssh/terminal/open     {connectionId, cols, rows} → {sessionId, initialOutput}
//   POST /api/v1/ssh/terminal/exec     {sessionId, command} → {output, exitStatus}
//   POST /api/v1/ssh/terminal/write    {sessionId, input}
//   GET  /api/v1/ssh/terminal/read     ?sessionId → {output}: what came since the previous read
//   POST /api/v1/ssh/terminal/resize   {sessionId, cols, rows}
//   POST /api/v1/ssh/terminal/close    ?sessionId
//   GET  /ws/terminal?connectionId&cols&rows   the terminal stream (TerminalStream.h)
// Open and exec wait on the network and run on the terminal threads. Every open goes to the audit log, and
// so does every exec (without its command line, which may carry a secret).
void addTerminalRoutes(Router &router, TerminalServices services);

} // namespace terminal

} // namespace brivane::server
