#pragma once

#include <string>
#include <string_view>

namespace brivane::server::agents {

// A command line as it may be written to the audit log: values of password, token, secret and key flags,
// KEY=value assignments whose name says secret, credentials in URLs and bearer headers become "***".
std::string maskSecrets(std::string_view commandLine);

} // namespace brivane::server::agents
