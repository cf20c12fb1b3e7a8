#pragma once

#include "ssh/ExecResult.h"
#include "ssh/SshResult.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace brivane::server::ssh {
class SshLink;
}

namespace brivane::server::agents {

// One command at a time on a live link, in a process group of its own so that it can be stopped from
// outside: closing an exec channel leaves the remote command running, a cancel ends it with its children.
// The command text reaches the host on the shell's standard input, never on the exec command line.
class RemoteCommand
{
public:
    struct Outcome
    {
        ssh::SshResult<ssh::ExecResult> result;
        bool cancelled = false;
    };

    // Waits for the command (at most `timeout`, then it is stopped); thread-safe with cancel().
    Outcome run(const std::shared_ptr<ssh::SshLink> &link, const std::string &command,
                std::chrono::milliseconds timeout, std::size_t maxOutputBytes);
    // Stops the command running now, and any that run() starts from now on.
    void cancel();

private:
    void stop(const std::shared_ptr<ssh::SshLink> &link, const std::string &token);

    std::mutex m_mutex;
    bool m_cancelled = false;
    std::shared_ptr<ssh::SshLink> m_link; // while a command runs
    std::string m_token;
};

} // namespace brivane::server::agents
