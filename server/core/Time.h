#pragma once

#include <cstdint>
#include <string>

namespace brivane::server {

// Every stored time is microseconds since the Unix epoch (UTC).
std::int64_t nowMicros();

// "2026-05-27T09:24:18.123Z": ISO 8601 in UTC with milliseconds, the form every answer uses.
std::string isoTimeFromMicros(std::int64_t micros);

} // namespace brivane::server
