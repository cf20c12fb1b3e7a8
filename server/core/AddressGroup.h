#pragma once

#include <string>
#include <string_view>

namespace brivane::server {

// The key under which limits count a client address. One IPv6 subscriber usually holds a whole /64, so
// an IPv6 address counts by its first 64 bits ("2001:db8:1:2::/64"); an IPv4 address (also one mapped into
// IPv6, "::ffff:192.0.2.7") counts alone. Text that is no address is its own key.
std::string addressGroupKey(std::string_view address);

} // namespace brivane::server
