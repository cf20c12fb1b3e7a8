/*
 * Calls the registry's liveness check on its own thread once per period; the destructor sets the
 * stop flag under the mutex, wakes that thread early and joins it.
 */
#include "ssh/LivenessMonitor.h"

namespace brivane::server::ssh {

// m_thread is the last member, so run() starts only after every other field is set.
LivenessMonitor::LivenessMonitor(LinkRegistry &registry, std::chrono::milliseconds period,
                                 std::chrono::milliseconds probeTimeout)
    : m_registry(registry), m_period(period), m_probeTimeout(probeTimeout), m_thread([this] { run(); })
{
}

LivenessMonitor::~LivenessMonitor()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void LivenessMonitor::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, m_period, [this] { return m_stopping; })) {
        // The lock is released during the check so the destructor can set the stop flag while
        // probes are in progress.
        lock.unlock();
        m_registry.checkLiveness(m_probeTimeout);
        lock.lock();
    }
}

} // namespace brivane::server::ssh
