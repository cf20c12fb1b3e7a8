/*
 * Runs a shell command on a remote host through an SSH link, wrapping it in a script that starts
 * it in its own session and writes its process id to a temporary file named by a random token.
 * While a run is in progress, the link and token are kept under the mutex, so cancel() from
 * another thread can start a stop script that kills the process group. A timeout also triggers
 * that stop. Once cancelled, later runs return an empty result at once.
 */
#include "RemoteCommand.h"

#include "core/Random.h"
#include "ssh/SshLink.h"

namespace brivane::server::agents {

namespace {

// Runs the command in its own session (setsid) and notes its process id in a file named by `token`, so that
// stop() can signal the whole group. bash when the host has it, so that the usual syntax works.
std::string wrapperScript(const std::string &command, const std::string &token)
{
    // The heredoc delimiter carries the token. Its quotes keep the shell from expanding anything
    // in the command.
    const std::string end = "BRIVANE_AGENT_" + token;
    return "cmd=$(cat <<'" + end + "'\n" + command + "\n" + end +
        "\n)\n"
        "f=\"${TMPDIR:-/tmp}/.brivane-agent-" +
        token +
        "\"\n"
        "sh=sh; command -v bash >/dev/null 2>&1 && sh=bash\n"
        "if command -v setsid >/dev/null 2>&1; then setsid \"$sh\" -c \"$cmd\" </dev/null &\n"
        "else \"$sh\" -c \"$cmd\" </dev/null & fi\n"
        "p=$!\n"
        "echo \"$p\" > \"$f\"\n"
        "wait \"$p\"; s=$?\n"
        "rm -f \"$f\"\n"
        "exit $s\n";
}

std::string stopScript(const std::string &token)
{
    // A missing file means the command already ended, so the script does nothing. A negative id
    // signals the whole group, and the plain id is the fallback when setsid was absent. TERM comes
    // first, then KILL after two seconds.
    return "f=\"${TMPDIR:-/tmp}/.brivane-agent-" + token +
        "\"\n"
        "p=$(cat \"$f\" 2>/dev/null) || exit 0\n"
        "kill -TERM -- \"-$p\" 2>/dev/null || kill -TERM \"$p\" 2>/dev/null\n"
        "sleep 2\n"
        "kill -KILL -- \"-$p\" 2>/dev/null || kill -KILL \"$p\" 2>/dev/null\n"
        "rm -f \"$f\"\n";
}

} // namespace

RemoteCommand::Outcome RemoteCommand::run(const std::shared_ptr<ssh::SshLink> &link,
                                          const std::string &command, std::chrono::milliseconds timeout,
                                          std::size_t maxOutputBytes)
{
    std::string token;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return {ssh::SshResult<ssh::ExecResult>(ssh::ExecResult {}), true};
        token = randomUrlSafeToken(12);
        for (char &c : token)
            if (c == '-')
                c = 'x';
        // Storing the link and token lets cancel() find the running command.
        m_link = link;
        m_token = token;
    }
    // A command containing the delimiter would end the heredoc early, so it is not run and an
    // empty result is returned.
    if (command.find("BRIVANE_AGENT_" + token) != std::string::npos)
        return {ssh::SshResult<ssh::ExecResult>(ssh::ExecResult {}), false};
    ssh::ExecOptions options;
    options.timeout = timeout;
    options.maxOutputBytes = maxOutputBytes;
    options.standardInput = wrapperScript(command, token);
    Outcome outcome {link->exec("sh -s", options), false};
    bool cancelled = false;
    {
        std::lock_guard lock(m_mutex);
        cancelled = m_cancelled;
        // Clearing these stops a late cancel() from sending a stop for a command that has
        // finished.
        m_link.reset();
        m_token.clear();
    }
    outcome.cancelled = cancelled;
    // A timed-out exec may leave the remote process running. When cancelled, cancel() has already
    // sent the stop.
    if (outcome.result && outcome.result->timedOut && !cancelled)
        stop(link, token);
    return outcome;
}

void RemoteCommand::cancel()
{
    std::shared_ptr<ssh::SshLink> link;
    std::string token;
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        link = m_link;
        token = m_token;
    }
    if (link && !token.empty())
        stop(link, token);
}

void RemoteCommand::stop(const std::shared_ptr<ssh::SshLink> &link, const std::string &token)
{
    ssh::ExecOptions options;
    options.timeout = std::chrono::seconds(10);
    options.standardInput = stopScript(token);
    // Runs without waiting and ignores the result, so callers do not block for the two-second
    // pause.
    link->execAsync("sh -s", std::move(options), [](ssh::SshResult<ssh::ExecResult>) {});
}

} // namespace brivane::server::agents
