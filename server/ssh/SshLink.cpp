/*
 * Builds an SshLink from a ConnectRequest and implements its waiting operations on top of the
 * link's LinkLoop. With a jump host, connect first links to the jump host as a plain link and
 * opens a tunnel through it to the target. It then hands the tunnel's descriptor to openSession,
 * and the new loop keeps the jump link until it closes. probe, exec and call post work to the
 * link's thread and wait on a Completion, giving LinkClosed or TimedOut when no answer arrives.
 */
#include "ssh/SshLink.h"

#include "ssh/JumpTunnel.h"
#include "ssh/SessionSetup.h"

namespace brivane::server::ssh {

namespace {

// How long `exec` waits beyond the command's own time-out: opening the channel may take a round trip
// through a slow link.
constexpr std::chrono::seconds execGrace {5};

// Prefixes the hop's label so the user sees which step failed, e.g. "Jump host gw:22: Connection
// to gw:22 was refused".
SshError atJumpHost(SshError error, const SshTarget &jumpHost)
{
    error.message = "Jump host " + endpointLabel(jumpHost.host, jumpHost.port) + ": " + error.message;
    error.atJumpHost = true;
    error.hostKey.reset(); // it is the jump host's, not the target's
    return error;
}

} // namespace

SshResult<std::shared_ptr<SshLink>> SshLink::connect(const ConnectRequest &request, const HostKeyTrust &trust,
                                                     StartupCommand startup)
{
    const SshTarget &target = request.target;
    std::shared_ptr<SshLink> jumpLink;
    int transportFd = -1;
    if (request.jumpHost) {
        // Skip is used because the startup command belongs to the target. The hop's request
        // carries no jump host of its own, so the recursion goes only one level deep.
        auto jump = connect(ConnectRequest {*request.jumpHost, std::nullopt}, trust, StartupCommand::Skip);
        if (!jump)
            return atJumpHost(jump.error(), *request.jumpHost);
        jumpLink = std::move(jump.value());
        auto tunnel = openJumpTunnel(*jumpLink->m_loop, jumpLink->label(), target.host, target.port);
        if (!tunnel)
            return atJumpHost(tunnel.error(), *request.jumpHost);
        transportFd = tunnel.value();
    }

    auto opened = openSession(target, trust, transportFd);
    if (!opened)
        return opened.error();

    auto loop = std::make_shared<LinkLoop>(std::move(opened->session), target.keepaliveInterval);
    // The target's traffic runs through the jump link's tunnel, so the jump link must stay open as
    // long as this loop does.
    if (jumpLink)
        loop->keepUntilClosed(jumpLink);
    if (!loop->start()) {
        return sshError(SshErrc::ConnectionFailed,
                        "Could not start the SSH link to " + endpointLabel(target.host, target.port));
    }
    const auto timeout = effectiveConnectTimeout(target);
    std::shared_ptr<SshLink> link(
        new SshLink(loop, endpointLabel(target.host, target.port), jumpLink != nullptr, timeout));
    link->m_hostKey = opened->hostKey;

    // The outcome is stored, not checked, so a failing startup command never fails connect.
    if (startup == StartupCommand::Run && !target.startupCommand.empty()) {
        ExecOptions options;
        options.timeout = timeout;
        link->m_startupResult = link->exec(target.startupCommand, options);
    }
    return link;
}

SshLink::SshLink(std::shared_ptr<LinkLoop> loop, std::string label, bool viaJumpHost,
                 std::chrono::seconds timeout)
    : m_loop(std::move(loop)), m_label(std::move(label)), m_viaJumpHost(viaJumpHost), m_timeout(timeout)
{
}

SshLink::~SshLink()
{
    // Closes the loop and waits for its thread.
    disconnect();
}

bool SshLink::isAlive() const
{
    return m_loop->alive();
}

void SshLink::disconnect()
{
    m_loop->stop();
    m_loop->join();
}

SshStatus SshLink::probe(std::chrono::milliseconds timeout)
{
    // Waiting here would block the very thread that has to run the probe.
    if (onLinkThread())
        return sshError(SshErrc::InvalidRequest, "A link cannot probe itself from its own thread");
    if (!isAlive())
        return closedError();
    auto completion = std::make_shared<Completion<bool>>();
    auto guard = std::make_shared<CompletionGuard<bool>>(completion);
    auto loop = m_loop;
    const bool posted = post([guard, loop](ssh_session session) {
        ssh_channel channel = ssh_channel_new(session);
        const int rc = channel ? ssh_channel_open_session(channel) : SSH_ERROR;
        if (rc == SSH_OK)
            ssh_channel_close(channel);
        if (channel)
            ssh_channel_free(channel);
        // A refused channel still proves the server answered; no answer in time, or a broken
        // connection, does not.
        const bool answered = rc == SSH_OK ||
            (rc == SSH_ERROR && ssh_is_connected(session) &&
             !(ssh_get_status(session) & (SSH_CLOSED | SSH_CLOSED_ERROR)));
        // A link that gave no answer is marked dead from its own thread, so the caller's later
        // isAlive check sees the loss.
        if (!answered)
            loop->markDead();
        guard->set(answered);
    });
    guard.reset();
    if (!posted)
        return closedError();

    const auto answered = completion->waitFor(timeout);
    // With no answer in time, a link that died meanwhile is reported LinkClosed. Otherwise the
    // thread was only busy, and the link stays open with TimedOut.
    if (!answered) {
        if (!isAlive())
            return closedError();
        return sshError(SshErrc::TimedOut, "The SSH link to " + m_label + " did not answer in time");
    }
    if (!*answered)
        return closedError();
    return {};
}

SshResult<ExecResult> SshLink::exec(const std::string &command, const ExecOptions &options)
{
    if (onLinkThread())
        return sshError(SshErrc::InvalidRequest, "exec cannot wait on the link's own thread; use execAsync");
    auto completion = std::make_shared<Completion<SshResult<ExecResult>>>();
    execAsync(command, options,
              [completion](SshResult<ExecResult> result) { completion->set(std::move(result)); });

    // Example: a 60 s command on a link with a 30 s connect timeout is waited on for 60 + 30 + 5 =
    // 95 s, outlasting the command's own limit.
    const auto waitLimit =
        options.timeout + std::chrono::duration_cast<std::chrono::milliseconds>(m_timeout + execGrace);
    auto result = completion->waitFor(waitLimit);
    if (!result) {
        // The message uses whole seconds by integer division, so a 1500 ms limit shows as "1 s".
        return sshError(SshErrc::TimedOut,
                        "The command on " + m_label + " did not finish within " +
                            std::to_string(options.timeout.count() / 1000) + " s");
    }
    return std::move(*result);
}

void SshLink::execAsync(std::string command, ExecOptions options, ExecCallback done)
{
    ExecRunner::start(*m_loop, m_label, std::move(command), std::move(options), std::move(done));
}

SshError SshLink::closedError() const
{
    return sshError(SshErrc::LinkClosed, "The SSH link to " + m_label + " is closed");
}

} // namespace brivane::server::ssh
