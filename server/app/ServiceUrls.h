#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brivane::server {

// The URL to tell others for a listener when none was configured: the host as it was asked for (a name such
// as "localhost" stays a name) with the port actually bound; an any-address ("0.0.0.0", "::") becomes the
// loopback address, since no better name is known.
std::string defaultUrlFor(std::string_view requestedHost, std::uint16_t boundPort, bool tls = false);

// The host of an http(s) URL as a Host header names it: "https://B.example:8443/x" → "b.example",
// "http://[::1]:3000" → "[::1]"; empty when there is none.
std::string hostOfUrl(std::string_view url);

bool isUnspecifiedHost(std::string_view host);
// 127.0.0.0/8, ::1, "localhost".
bool isLoopbackHost(std::string_view host);

} // namespace brivane::server
