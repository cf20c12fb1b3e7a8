/*
 * Names the server's listeners. It tells which hosts are any-address or loopback, takes the host
 * part out of a configured URL, and builds a URL from a listen host and the port actually bound.
 */
#include "ServiceUrls.h"

#include "core/Text.h"
#include "http/HostNames.h"

namespace brivane::server {

bool isUnspecifiedHost(std::string_view host)
{
    return host == "0.0.0.0" || host == "::" || host == "*";
}

bool isLoopbackHost(std::string_view host)
{
    return host.rfind("127.", 0) == 0 || host == "::1" || asciiLower(host) == "localhost";
}

std::string hostOfUrl(std::string_view url)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return {};
    std::string_view authority = url.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // The last '@' is used, so all user info is dropped: "a@b@host:80" leaves "host:80".
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    return hostNameOf(authority);
}

std::string defaultUrlFor(std::string_view requestedHost, std::uint16_t boundPort, bool tls)
{
    std::string host(requestedHost);
    if (isUnspecifiedHost(host))
        host = requestedHost == "0.0.0.0" || requestedHost == "*" ? "127.0.0.1" : "::1";
    if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    return (tls ? "https://" : "http://") + host + ":" + std::to_string(boundPort);
}

} // namespace brivane::server
