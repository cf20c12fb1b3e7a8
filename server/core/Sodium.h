#pragma once

#include <string>
#include <string_view>

namespace brivane::server {

// Initialises libsodium once per process; safe to call from any thread, any number of times.
void ensureSodium();

// Lower-case hex of the SHA-256 digest.
std::string sha256Hex(std::string_view data);

// Compares in time that depends only on the lengths.
bool constantTimeEquals(std::string_view a, std::string_view b);

} // namespace brivane::server
