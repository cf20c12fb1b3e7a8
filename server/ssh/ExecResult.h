#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace brivane::server::ssh {

struct ExecOptions
{
    std::chrono::milliseconds timeout {30000};
    std::string standardInput; // written to the command, then its input is closed
    std::size_t maxOutputBytes = 16 * 1024 * 1024; // per stream; the rest is read and dropped
};

// What one command left behind. A command that did not end in time has `timedOut` set, keeps the output
// read until then, and was sent TERM.
struct ExecResult
{
    std::string standardOutput;
    std::string standardError;
    int exitStatus = -1; // -1 when it ended by a signal or did not end in time
    std::string exitSignal; // "KILL", "TERM", … when it ended by a signal
    bool timedOut = false;
    bool truncated = false;

    bool succeeded() const { return exitStatus == 0 && !timedOut; }
};

} // namespace brivane::server::ssh
