#pragma once

#include "ssh/LinkRegistry.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace brivane::server::ssh {

// Runs LinkRegistry::checkLiveness on its own thread every `period` until destroyed, so a link whose server
// went away silently turns Disconnected even when nobody uses it. (A link whose connection breaks openly is
// noticed by its own thread at once.)
class LivenessMonitor
{
public:
    LivenessMonitor(LinkRegistry &registry, std::chrono::milliseconds period,
                    std::chrono::milliseconds probeTimeout = std::chrono::seconds(10));
    ~LivenessMonitor();
    LivenessMonitor(const LivenessMonitor &) = delete;
    LivenessMonitor &operator=(const LivenessMonitor &) = delete;

private:
    void run();

    LinkRegistry &m_registry;
    std::chrono::milliseconds m_period;
    std::chrono::milliseconds m_probeTimeout;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace brivane::server::ssh
