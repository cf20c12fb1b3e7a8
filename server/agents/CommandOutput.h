#pragma once

#include <string>
#include <vector>

namespace brivane::server::agents {

// The non-empty lines of what a command printed.
std::vector<std::string> nonEmptyLines(const std::string &text);
// The blank-separated fields of one line.
std::vector<std::string> fieldsOf(const std::string &line);

} // namespace brivane::server::agents
