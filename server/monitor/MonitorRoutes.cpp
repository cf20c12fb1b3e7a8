#include "MonitorRoutes.h"

#include "SnapshotParser.h"
#include "SnapshotScript.h"
#include "connections/PoolAdmission.h"
#include "connections/RouteSupport.h"
#include "connections/SshFailure.h"
#include "core/Log.h"
#include "http/Envelope.h"

#include <memory>
#include <nlohmann/json.hpp>

namespace brivane::server::monitor {

namespace {

constexpr RouteOptions NoBody {16 * 1024};

// Below the client's own 15 s limit, so that a host that hangs is answered with a reason.
constexpr std::chrono::milliseconds CollectTimeout {10000};
// The script prints a few kilobytes; a login script's chatter beyond this is dropped.
constexpr std::size_t MaxOutputBytes = 512 * 1024;

Failure busy()
{
    return failure(sshcodes::Busy, "The server is busy with other SSH work; try again in a moment");
}

Expected<MonitorSnapshot> collect(ssh::SshLink &link)
{
    ssh::ExecOptions options;
    options.timeout = CollectTimeout;
    options.standardInput = std::string(snapshotScript());
    options.maxOutputBytes = MaxOutputBytes;
    auto ran = link.exec(std::string(snapshotCommand), options);
    if (!ran) {
        if (ran.error().code == ssh::SshErrc::LinkClosed)
            return sshNotConnected();
        return failure(monitorcodes::CollectFailed,
                       "Failed to collect monitoring data: " + ran.error().message);
    }
    // Whatever the script printed before a time-out still counts.
    auto snapshot = parseSnapshot(ran->standardOutput);
    if (!snapshot) {
        std::string why = ran->timedOut
            ? "the host did not answer in time"
            : "the host's shell did not run the monitoring commands (exit status " +
                std::to_string(ran->exitStatus) + ")";
        return failure(monitorcodes::CollectFailed, "Failed to collect monitoring data: " + why);
    }
    return std::move(*snapshot);
}

void snapshot(MonitorServices services, const HttpRequest &request, const Caller &caller, Responder respond)
{
    auto owned = ownedLiveLink(services.records, services.links, request, caller.userId);
    if (!owned) {
        respond(failureResponse(owned.error()));
        return;
    }
    // A snapshot counts against the user's share of the SSH workers like a connect, but waits its turn
    // behind the user's other work instead of being refused.
    constexpr auto overflow = WorkerPool::Overflow::Wait;
    const auto admission = services.workers.submit(
        caller.userId, overflow,
        [link = std::move(owned->link), respond = answeringLeavesShare(respond), userId = caller.userId,
         connectionId = owned->record.id] {
            auto collected = collect(*link);
            if (!collected) {
                log::info("monitor_snapshot_failed",
                          {{"user", userId}, {"connection", connectionId}, {"code", collected.error().code}});
                respond(failureResponse(collected.error()));
                return;
            }
            respond(envelopeOk(snapshotJson(*collected)));
        });
    if (auto refused = admissionFailure(admission, overflow, services.workers, "monitor snapshots", busy()))
        respond(failureResponse(*refused));
}

} // namespace

void addMonitorRoutes(Router &router, MonitorServices services)
{
    router.addAuthenticatedAsync(
        HttpMethod::Get, "/api/v1/ssh/monitor/snapshot",
        [services](const HttpRequest &request, const Caller &caller, Responder respond) {
            snapshot(services, request, caller, std::move(respond));
        },
        NoBody);
}

} // namespace brivane::server::monitor
