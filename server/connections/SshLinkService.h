#pragma once

#include "StoredHostKeys.h"
#include "WorkerPool.h"
#include "ssh/LinkRegistry.h"
#include "ssh/LivenessMonitor.h"

#include <chrono>
#include <cstddef>

namespace brivane::server {

struct SshLinkServiceOptions
{
    std::size_t workerThreads = 8;
    std::size_t maxQueuedWork = 32;
    // Connects and tests of one user queued or running at once.
    std::size_t workPerUser = 4;
    // Live links one user may hold at once.
    std::size_t linksPerUser = 64;
    std::chrono::milliseconds livenessPeriod {30000};
    std::chrono::milliseconds probeTimeout {10000};
};

// The live side of the users' connections: the link registry (host keys trusted per user and kept in the
// database), the liveness monitor that turns silently vanished links Disconnected, and the threads that do
// the blocking SSH work for the HTTP handlers.
//
// Work still running at destruction is waited for, and it may hold answers for HTTP connections: destroy
// this before the HttpServer that serves them.
class SshLinkService
{
public:
    explicit SshLinkService(TrustedHostKeyStore &hostKeys, SshLinkServiceOptions options = {});

    ssh::LinkRegistry &links() { return m_links; }
    WorkerPool &workers() { return m_workers; }

private:
    StoredHostKeys m_hostKeys;
    ssh::LinkRegistry m_links;
    ssh::LivenessMonitor m_monitor;
    WorkerPool m_workers; // last: destroyed first, while the registry it uses still exists
};

} // namespace brivane::server
