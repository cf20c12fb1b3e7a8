/*
 * Reduces a Host header to a lower-case host without its port and checks it against a list of
 * allowed names. The constructor runs each configured name through the same reduction and drops
 * duplicates and unusable entries, so both sides compare in one form. An empty list lets every
 * request through.
 */
#include "HostNames.h"

#include "core/Text.h"

#include <algorithm>

namespace brivane::server {

std::string hostNameOf(std::string_view hostHeader)
{
    const std::string_view value = trimmed(hostHeader);
    std::string_view host = value;
    // A bracketed IPv6 literal keeps its brackets and may be followed only by nothing or a port.
    // "[::1]x" or a missing "]" gives an empty host.
    if (!value.empty() && value.front() == '[') {
        const std::size_t close = value.find(']');
        if (close == std::string_view::npos)
            return {};
        host = value.substr(0, close + 1);
        const std::string_view rest = value.substr(close + 1);
        if (!rest.empty() && rest.front() != ':')
            return {};
    } else if (const std::size_t colon = value.find(':'); colon != std::string_view::npos) {
        // Without brackets the host is everything before the first colon, so "localhost:8091"
        // gives "localhost".
        host = value.substr(0, colon);
    }
    // Whitespace, "/", "\" or "@" marks the header as malformed and gives an empty host, which
    // allows() never accepts.
    if (host.empty() || host.find_first_of(" \t/@\\") != std::string_view::npos)
        return {};
    return asciiLower(host);
}

HostNames::HostNames(std::vector<std::string> names)
{
    for (std::string &name : names) {
        std::string host = hostNameOf(name);
        if (!host.empty() && std::find(m_names.begin(), m_names.end(), host) == m_names.end())
            m_names.push_back(std::move(host));
    }
}

bool HostNames::allows(std::string_view hostHeader) const
{
    if (m_names.empty())
        return true;
    const std::string host = hostNameOf(hostHeader);
    return !host.empty() && std::find(m_names.begin(), m_names.end(), host) != m_names.end();
}

} // namespace brivane::server
