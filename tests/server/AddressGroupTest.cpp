/*
 * Checks addressGroupKey. IPv4 and IPv4-mapped IPv6 addresses keep the full IPv4 address. Other
 * IPv6 addresses collapse to their /64 prefix once brackets and zone are stripped. Text that is
 * not an address comes back unchanged.
 */
#include "core/AddressGroup.h"

#include <gtest/gtest.h>

using namespace brivane::server;

TEST(AddressGroupTest, countsIpv4AloneAndIpv6ByItsSlash64)
{
    const struct
    {
        const char *address;
        const char *key;
    } cases[] = {
        {"192.0.2.7", "192.0.2.7"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"[2001:db8:1:2::9]", "2001:db8:1:2::/64"},
        {"fe80::1%eth0", "fe80::/64"},
        {"::1", "::/64"},
        {"not an address", "not an address"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(addressGroupKey(c.address), c.key) << c.address;
}
