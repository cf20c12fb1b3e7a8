/*
 * Opens a terminal session through the registry for a connection the user owns, and records the
 * outcome in the audit log whether the open succeeds or fails.
 */
#include "terminal/TerminalAccess.h"

#include "connections/ConnectionJson.h"
#include "connections/RouteSupport.h"
#include "core/Log.h"

namespace brivane::server::terminal {

Expected<OpenedTerminal> openTerminal(const TerminalServices &services, const OpenRequest &request)
{
    // When this lookup fails, its error is returned before anything is opened or audited.
    auto record = ownedConnection(services.records, request.connectionId, request.userId);
    if (!record)
        return record.error();

    // Size text for the audit message; for example, 120 columns and 40 rows give "120x40".
    const std::string size = std::to_string(request.size.cols) + "x" + std::to_string(request.size.rows);
    auto opened =
        services.work.registry().open(request.userId, request.connectionId, request.size, request.initial);
    if (!opened) {
        // A failed open is audited with the failure's message and logged with its code.
        services.auditLog.record({audit::TerminalOpen, audit::Failed, request.userId, request.connectionId,
                                  request.clientAddress, opened.error().message});
        log::info(
            "terminal_open_failed",
            {{"user", request.userId}, {"connection", request.connectionId}, {"code", opened.error().code}});
        return opened.error();
    }
    services.auditLog.record({audit::TerminalOpen, audit::Success, request.userId, request.connectionId,
                              request.clientAddress,
                              "opened a " + size + " terminal on " + accountLabel(*record)});
    return opened;
}

} // namespace brivane::server::terminal
