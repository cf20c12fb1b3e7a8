#pragma once

#include "connections/WorkerPool.h"
#include "http/Router.h"
#include "ssh/LinkRegistry.h"
#include "store/ConnectionStore.h"

namespace brivane::server::monitor {

// Envelope codes of the monitor's failures, beside sshcodes::NotConnected for a link that is down.
namespace monitorcodes {
inline constexpr const char *CollectFailed = "MONITOR_COLLECT_FAILED";
} // namespace monitorcodes

struct MonitorServices
{
    ConnectionStore &records;
    ssh::LinkRegistry &links;
    WorkerPool &workers;
};

//   GET /api/v1/ssh/monitor/snapshot?connectionId=…  — the host's figures, collected now over the caller's
//   live link to it. Another user's connection answers as a missing one. The command runs on a worker
//   thread.
void addMonitorRoutes(Router &router, MonitorServices services);

} // namespace brivane::server::monitor
