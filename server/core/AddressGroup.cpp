/*
 * Reduces a client address to the key that limits count it under. Brackets and a zone are stripped
 * first, then IPv4 and IPv4-mapped addresses become dotted IPv4 text, and other IPv6 addresses
 * keep their first 64 bits and gain "/64".
 */
#include "AddressGroup.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

namespace brivane::server {

std::string addressGroupKey(std::string_view address)
{
    std::string text(address);
    // A zone ("fe80::1%eth0") and brackets ("[::1]") are not part of the address.
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    if (const auto zone = text.find('%'); zone != std::string::npos)
        text.resize(zone);

    in_addr v4 {};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1)
        return text;

    in6_addr v6 {};
    // Text that parses as neither family is returned in the caller's original form, with its
    // brackets and zone still on.
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1)
        return std::string(address);

    static constexpr unsigned char MappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(v6.s6_addr, MappedPrefix, sizeof MappedPrefix) == 0) {
        char mapped[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, v6.s6_addr + 12, mapped, sizeof mapped);
        return mapped;
    }

    // Example: 2001:db8:1:2:3:4:5:6 has its last 8 bytes zeroed and prints as 2001:db8:1:2::/64;
    // "[fe80::1%eth0]" becomes fe80::1 and then fe80::/64.
    std::memset(v6.s6_addr + 8, 0, 8);
    char prefix[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &v6, prefix, sizeof prefix);
    return std::string(prefix) + "/64";
}

} // namespace brivane::server
