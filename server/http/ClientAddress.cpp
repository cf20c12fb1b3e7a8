#include "ClientAddress.h"

#include "core/Text.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace brivane::server {

Expected<std::string> canonicalAddress(std::string_view text)
{
    std::string address(trimmed(text));
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    in_addr v4 {};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        char canonical[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &v4, canonical, sizeof canonical);
        return std::string(canonical);
    }
    in6_addr v6 {};
    if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
        static constexpr unsigned char MappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        char canonical[INET6_ADDRSTRLEN] = {};
        if (std::memcmp(v6.s6_addr, MappedPrefix, sizeof MappedPrefix) == 0)
            inet_ntop(AF_INET, v6.s6_addr + 12, canonical, sizeof canonical);
        else
            inet_ntop(AF_INET6, &v6, canonical, sizeof canonical);
        return std::string(canonical);
    }
    return failure(codes::InvalidArgument, "'" + std::string(text) + "' is not an IP address");
}

bool TrustedProxies::contains(std::string_view address) const
{
    return std::find(m_addresses.begin(), m_addresses.end(), address) != m_addresses.end();
}

std::string TrustedProxies::clientAddress(const std::string &peer,
                                          const std::vector<std::string_view> &forwardedFor) const
{
    if (!contains(peer))
        return peer;
    std::vector<std::string_view> hops;
    for (std::string_view value : forwardedFor) {
        for (;;) {
            const std::size_t comma = value.find(',');
            hops.push_back(trimmed(value.substr(0, comma)));
            if (comma == std::string_view::npos)
                break;
            value.remove_prefix(comma + 1);
        }
    }
    // Each proxy appends the address it was reached from, so only the right end can be believed: walk
    // left over our own proxies to the first address one of them saw.
    std::string client = peer;
    for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop) {
        auto address = canonicalAddress(*hop);
        if (!address)
            break; // not written by a proxy of ours: the last good address stands
        client = *address;
        if (!contains(client))
            break;
    }
    return client;
}

} // namespace brivane::server
