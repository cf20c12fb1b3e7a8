#pragma once

namespace brivane::server {

// The whole program behind main(): parses the command line and runs the command. Gives the exit code.
int serverMain(int argc, char **argv);

} // namespace brivane::server
