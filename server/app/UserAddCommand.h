#pragma once

#include "Options.h"

namespace brivane::server {

// `brivane-server user add`: creates an active account. Gives the process exit code.
int runUserAdd(const ServeOptions &serve, const UserAddOptions &options);

} // namespace brivane::server
