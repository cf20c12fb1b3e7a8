#pragma once

#include "core/Expected.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace brivane::server {

// What a user reads when one of their per-account limits stops a request: the limit and its value, e.g.
// "Too many live SSH connections for this account (limit 64)".
inline std::string userLimitText(std::string_view what, std::size_t limit)
{
    return "Too many " + std::string(what) + " for this account (limit " + std::to_string(limit) + ")";
}

// Answered with HTTP 200, like every failure a person should read.
inline Failure userLimitReached(std::string_view what, std::size_t limit, std::string_view advice = {})
{
    std::string text = userLimitText(what, limit);
    if (!advice.empty())
        text += "; " + std::string(advice);
    return failure(codes::LimitExceeded, std::move(text));
}

} // namespace brivane::server
