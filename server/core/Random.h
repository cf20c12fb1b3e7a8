#pragma once

#include <cstddef>
#include <string>

namespace brivane::server {

// Bytes from the operating system's secure generator, as URL-safe Base64 without padding
// (32 bytes give 43 characters).
std::string randomUrlSafeToken(std::size_t bytes);

// A random version 4 UUID in its usual lower-case text form.
std::string newUuid();

} // namespace brivane::server
