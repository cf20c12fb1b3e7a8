/*
 * Supplies the connect timeout, where zero or less means 30 s. It also formats "host:port" labels,
 * putting brackets around any host with a colon, e.g. "[::1]:22".
 */
#include "ssh/SshTarget.h"

namespace brivane::server::ssh {

std::chrono::seconds effectiveConnectTimeout(const SshTarget &target)
{
    return target.connectTimeout.count() > 0 ? target.connectTimeout : std::chrono::seconds(30);
}

std::string endpointLabel(const std::string &host, std::uint16_t port)
{
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

} // namespace brivane::server::ssh
