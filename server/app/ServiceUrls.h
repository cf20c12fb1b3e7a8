#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brivane::server {

// The URL to tell others for a listener when none was configured: the host as it was asked for (a name such
// as "localhost" stays a name) with the port actually bound; an any-address ("0.0.0.0", "::") becomes the
// loopback address, since no better name is known.
std::string defaultUrlFor(std::string_view requestedHost, std::uint16_t boundPort);

bool isUnspecifiedHost(std::string_view host);
// 127.0.0.0/8, ::1, "localhost".
bool isLoopbackHost(std::string_view host);

} // namespace brivane::server
