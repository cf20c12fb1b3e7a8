/*
 * Runs the chosen command after setting the file-creation mask and calling ensureSodium. A
 * command-line error is printed to standard error and exits with 2, help prints the usage text and
 * exits with 0, and the other commands give their own exit codes.
 */
#include "Main.h"

#include "Options.h"
#include "ServeCommand.h"
#include "UserAddCommand.h"
#include "core/Sodium.h"

#include <sys/stat.h>

#include <iostream>

namespace brivane::server {

int serverMain(int argc, char **argv)
{
    // Everything the server writes (database, its journal) is for its owner's eyes only.
    umask(077);
    ensureSodium();

    // argv[0] is the program's own name and is skipped.
    auto line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!line) {
        std::cerr << "brivane-server: " << line.error().message << "\n";
        return 2;
    }
    switch (line->command) {
    case CommandLine::Command::Help:
        std::cout << usageText();
        return 0;
    case CommandLine::Command::UserAdd:
        return runUserAdd(line->serve, line->userAdd);
    case CommandLine::Command::Serve:
        return runServer(line->serve);
    }
    return 2;
}

} // namespace brivane::server
