#pragma once

#include "core/Expected.h"

#include <string>

namespace brivane::server {

// The new account's password from standard input: on a terminal asked twice without echo, otherwise the
// first line (without its line ending).
Expected<std::string> readNewPassword();

} // namespace brivane::server
