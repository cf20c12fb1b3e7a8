#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace brivane::server::terminal {

// How much typed input may go out now, given the remote side's channel window.
//
// Input in flight (sent, not yet acknowledged by a window adjust) is kept small: a server that fell behind
// acknowledges everything it took meanwhile in one adjust, and OpenSSH's sshd sends an SSH_MSG_IGNORE as
// large as that adjust right before it; beyond libssh's 256 KiB packet limit libssh refuses that packet and
// the link drops ("Packet len too high"). sshd adjusts once it took 3 packets of 32 KiB, well inside the
// bound. A server that waits for more before it adjusts would never see the window move again, so once the
// bound has held input back for `stallLimit` without an adjust, only the window itself limits it.
class InputWindow
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t maxInFlight = 128 * 1024;
    static constexpr std::chrono::milliseconds stallLimit {1000};

    // Bytes that may be written now (0: wait for an adjust), for the window the channel reports.
    std::size_t allowance(std::size_t window, Clock::time_point now);

    bool bounded() const { return !m_unbounded; }

private:
    std::size_t m_largestWindow = 0; // the window when nothing of ours is in flight
    std::optional<Clock::time_point> m_heldSince;
    std::size_t m_heldAtWindow = 0;
    bool m_unbounded = false;
};

} // namespace brivane::server::terminal
