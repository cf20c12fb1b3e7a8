#include "ServiceUrls.h"

#include "core/Text.h"

namespace brivane::server {

bool isUnspecifiedHost(std::string_view host)
{
    return host == "0.0.0.0" || host == "::" || host == "*";
}

bool isLoopbackHost(std::string_view host)
{
    return host.rfind("127.", 0) == 0 || host == "::1" || asciiLower(host) == "localhost";
}

std::string defaultUrlFor(std::string_view requestedHost, std::uint16_t boundPort)
{
    std::string host(requestedHost);
    if (isUnspecifiedHost(host))
        host = requestedHost == "0.0.0.0" || requestedHost == "*" ? "127.0.0.1" : "::1";
    if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(boundPort);
}

} // namespace brivane::server
