/*
 * Builds the service's parts in declaration order, so each one receives a fully built dependency.
 */
#include "SshLinkService.h"

namespace brivane::server {

SshLinkService::SshLinkService(TrustedHostKeyStore &hostKeys, SshLinkServiceOptions options)
    : m_hostKeys(hostKeys), m_links(m_hostKeys, options.linksPerUser),
      m_monitor(m_links, options.livenessPeriod, options.probeTimeout),
      m_workers(options.workerThreads, options.maxQueuedWork, options.workPerUser)
{
}

} // namespace brivane::server
