#pragma once

#include <string>
#include <string_view>

namespace brivane::server::files {

// One word for a POSIX shell that stands for exactly `text`, whatever it holds (quotes, spaces, "$()",
// newlines, glob characters): wrapped in single quotes, each "'" written as '\''.
std::string shellQuote(std::string_view text);

} // namespace brivane::server::files
