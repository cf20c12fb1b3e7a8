#pragma once

#include "Options.h"

namespace brivane::server {

// Runs the service until SIGINT or SIGTERM. Gives the process exit code.
int runServer(const ServeOptions &options);

} // namespace brivane::server
