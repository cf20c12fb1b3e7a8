#include "FormOrigin.h"

#include "core/Text.h"

namespace brivane::server {

std::string originOf(std::string_view url)
{
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos)
        return {};
    const std::string scheme = asciiLower(url.substr(0, schemeEnd));
    if (scheme != "http" && scheme != "https")
        return {};
    std::string_view authority = url.substr(schemeEnd + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // A user-info part ("user@host") is refused rather than parsed, so the host can never be
    // hidden behind it.
    if (authority.empty() || authority.find('@') != std::string_view::npos)
        return {};
    std::string hostPort = asciiLower(authority);
    const std::string defaultPort = scheme == "http" ? ":80" : ":443";
    // The size check keeps a bare ":443" authority from being cut down to an empty host.
    if (hostPort.size() > defaultPort.size() && hostPort.ends_with(defaultPort))
        hostPort.resize(hostPort.size() - defaultPort.size());
    return scheme + "://" + hostPort;
}

bool isOwnFormPost(const HttpRequest &request, std::string_view siteOrigin)
{
    // `Origin: null` and any other unparsable value give an empty origin, which never equals a
    // non-empty site origin. An empty site origin refuses every post that carries either header.
    if (const std::string *origin = request.header("origin"))
        return !siteOrigin.empty() && originOf(*origin) == siteOrigin;
    if (const std::string *referer = request.header("referer"))
        return !siteOrigin.empty() && originOf(*referer) == siteOrigin;
    return true;
}

} // namespace brivane::server
