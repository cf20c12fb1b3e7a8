#pragma once

#include "connections/WorkerPool.h"
#include "ssh/LinkRegistry.h"
#include "terminal/Deadlines.h"
#include "terminal/TerminalRegistry.h"

#include <chrono>
#include <cstddef>
#include <memory>

namespace brivane::server::terminal {

struct TerminalWorkOptions
{
    // No input, no output taken and no reader for this long ends a session ("idle_timeout").
    std::chrono::milliseconds idleTimeout {std::chrono::minutes(30)};
    // For open and exec, which wait on the network (exec up to its time-out).
    std::size_t threads = 8;
    std::size_t maxQueued = 64;
    // Opens and commands of one user queued or running at once: more commands are refused, more opens
    // wait their turn.
    std::size_t workPerUser = 4;
    // Sessions one user may have open at once.
    std::size_t sessionsPerUser = 16;
};

// What the terminal routes keep between requests: the users' sessions, threads of their own for the blocking
// calls (apart from the SSH connect workers, so that long commands never hold up connects), and the clock
// for the stream's time limits.
//
// Work still running at destruction is waited for before the sessions close; it uses live links: destroy
// this before the link registry. Streams hold the registry weakly, so a socket that outlives this object
// finds it gone instead of dangling.
class TerminalWork
{
public:
    explicit TerminalWork(ssh::LinkRegistry &links, TerminalWorkOptions options = {});
    TerminalWork(const TerminalWork &) = delete;
    TerminalWork &operator=(const TerminalWork &) = delete;

    TerminalRegistry &registry() { return *m_registry; }
    std::weak_ptr<TerminalRegistry> registryHandle() const { return m_registry; }
    WorkerPool &workers() { return m_workers; }
    Deadlines &deadlines() { return m_deadlines; }

private:
    std::shared_ptr<TerminalRegistry> m_registry; // first: outlives the work that uses it
    Deadlines m_deadlines;
    WorkerPool m_workers;
};

} // namespace brivane::server::terminal
