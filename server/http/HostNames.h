#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brivane::server {

// The host of a Host header, lower case and without its port: "localhost:8091" → "localhost",
// "[::1]:8091" → "[::1]". Empty when the header is empty or malformed.
std::string hostNameOf(std::string_view hostHeader);

// The names a request's Host may carry. A page of another site whose name was made to point at this
// machine still sends its own name, so it is refused.
class HostNames
{
public:
    HostNames() = default; // empty: every Host is taken
    explicit HostNames(std::vector<std::string> names); // as hostNameOf gives them; any port

    bool checks() const { return !m_names.empty(); }
    bool allows(std::string_view hostHeader) const;

private:
    std::vector<std::string> m_names;
};

} // namespace brivane::server
