/*
 * Builds the terminal state: a session registry that finds each session's SSH link by user and
 * connection in the given link registry, and a worker pool sized from the options.
 */
#include "terminal/TerminalWork.h"

namespace brivane::server::terminal {

namespace {

TerminalRegistryOptions registryOptions(const TerminalWorkOptions &options)
{
    // Only the idle time-out and the per-user session cap come from the options; other registry
    // settings keep their defaults.
    TerminalRegistryOptions registry;
    registry.session.idleTimeout = options.idleTimeout;
    registry.maxSessionsPerUser = options.sessionsPerUser;
    return registry;
}

} // namespace

TerminalWork::TerminalWork(ssh::LinkRegistry &links, TerminalWorkOptions options)
    : m_registry(std::make_shared<TerminalRegistry>(
          [&links](const std::string &userId, const std::string &connectionId) {
              return links.find(ssh::LinkKey {userId, connectionId});
          },
          registryOptions(options))),
      m_workers(options.threads, options.maxQueued, options.workPerUser)
{
}

} // namespace brivane::server::terminal
