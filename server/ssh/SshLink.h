#pragma once

#include "ssh/Completion.h"
#include "ssh/ExecRunner.h"
#include "ssh/HostKeyTrust.h"
#include "ssh/LinkLoop.h"
#include "ssh/LinkWatch.h"
#include "ssh/SshResult.h"
#include "ssh/SshTarget.h"

#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace brivane::server::ssh {

enum class StartupCommand { Run, Skip };

// One authenticated SSH session, to the target directly or through a jump host.
//
// Threading: the session belongs to the link's own thread. Every libssh call on it, on its channels and on
// SFTP handles made from it must happen on that thread: through `post` (fire and forget), `call` (wait for
// the answer) or a `LinkWatch` (code that runs whenever traffic arrives). Work there must not block for
// long: other channels of the same link wait meanwhile. The public methods below are safe from any thread;
// `exec`, `probe` and `call` wait, so they must not be used where waiting would stall an event loop.
class SshLink
{
public:
    // Connects, checks the host key, logs in, and (with StartupCommand::Run) runs the target's startup
    // command once, over its own exec channel (so a `cd` in it does not carry over into later shells), with
    // the connect time-out as its limit. Its outcome is reported by startupResult(); it never fails the link,
    // since the server is reachable and logged into either way. Blocks up to a few connect time-outs.
    static SshResult<std::shared_ptr<SshLink>> connect(const ConnectRequest &request,
                                                       const HostKeyTrust &trust,
                                                       StartupCommand startup = StartupCommand::Run);

    ~SshLink();
    SshLink(const SshLink &) = delete;
    SshLink &operator=(const SshLink &) = delete;

    // "host:port" of the target.
    const std::string &label() const { return m_label; }
    bool viaJumpHost() const { return m_viaJumpHost; }

    // False once the link was disconnected or its connection was found dropped. Cheap; no traffic.
    bool isAlive() const;
    // Closes the session (and the jump host link under it); waits for the link's thread unless called on it.
    void disconnect();
    // Asks the server for an answer (a channel opened and closed at once). A link that does not answer,
    // or whose connection broke, is closed and reported as LinkClosed. TimedOut means the link's thread
    // was busy for longer than `timeout`; the link is left as it is.
    SshStatus probe(std::chrono::milliseconds timeout);

    // Runs one command and waits for it (see ExecRunner). Not on the link's own thread: use execAsync.
    SshResult<ExecResult> exec(const std::string &command, const ExecOptions &options = {});
    // `done` runs once, on the link's thread (or at once when the link is closed).
    void execAsync(std::string command, ExecOptions options, ExecCallback done);

    // The target's host key as this connect judged it.
    const HostKeySeen &hostKey() const { return m_hostKey; }

    // The startup command's outcome; empty when none ran.
    const std::optional<SshResult<ExecResult>> &startupResult() const { return m_startupResult; }

    bool onLinkThread() const { return m_loop->onLoopThread(); }
    // False when the link has closed: the task is dropped.
    bool post(LinkTask task) { return m_loop->post(std::move(task)); }
    WatchId addWatch(LinkWatch watch) { return m_loop->addWatch(std::move(watch)); }
    void removeWatch(WatchId id) { m_loop->removeWatch(id); }

    // Runs `fn(ssh_session)` on the link's thread and gives its result; LinkClosed when the link closed
    // first. On the link's own thread it runs at once.
    template<typename F> auto call(F &&fn) -> SshResult<std::invoke_result_t<F &, ssh_session>>;

private:
    SshLink(std::shared_ptr<LinkLoop> loop, std::string label, bool viaJumpHost,
            std::chrono::seconds timeout);

    SshError closedError() const;

    std::shared_ptr<LinkLoop> m_loop;
    std::string m_label;
    bool m_viaJumpHost = false;
    std::chrono::seconds m_timeout;
    HostKeySeen m_hostKey;
    std::optional<SshResult<ExecResult>> m_startupResult;
};

template<typename F> auto SshLink::call(F &&fn) -> SshResult<std::invoke_result_t<F &, ssh_session>>
{
    using R = std::invoke_result_t<F &, ssh_session>;
    if (onLinkThread()) {
        if constexpr (std::is_void_v<R>) {
            fn(m_loop->session());
            return {};
        } else {
            return fn(m_loop->session());
        }
    }

    using Stored = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    auto completion = std::make_shared<Completion<Stored>>();
    auto guard = std::make_shared<CompletionGuard<Stored>>(completion);
    const bool posted = post([guard, &fn](ssh_session session) {
        if constexpr (std::is_void_v<R>) {
            fn(session);
            guard->set(std::monostate {});
        } else {
            guard->set(fn(session));
        }
    });
    guard.reset();
    if (!posted)
        return closedError();
    auto value = completion->wait();
    if (!value)
        return closedError();
    if constexpr (std::is_void_v<R>)
        return {};
    else
        return std::move(*value);
}

} // namespace brivane::server::ssh
