#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace brivane::server::terminal {

// Character cells.
struct TerminalSize
{
    int cols = 120;
    int rows = 24;

    bool operator==(const TerminalSize &) const = default;
};

inline constexpr int MaxTerminalCells = 1000; // per side; anything larger is refused

inline bool validSize(TerminalSize size)
{
    return size.cols >= 1 && size.rows >= 1 && size.cols <= MaxTerminalCells && size.rows <= MaxTerminalCells;
}

struct TerminalOptions
{
    // No input and no reader for this long ends the session with EndReason::IdleTimeout.
    std::chrono::milliseconds idleTimeout {std::chrono::minutes(30)};
    // Output held for readers. When it is full the channel is no longer read, so the SSH window closes
    // and the remote program waits: memory per session stays bounded and nothing is dropped.
    std::size_t maxBufferedBytes = 1024 * 1024;
    // Typed input not yet taken by the remote side; a write beyond it is refused.
    std::size_t maxPendingInputBytes = 1024 * 1024;
    // How long open waits for the shell's first output, and for it to settle once it began.
    std::chrono::milliseconds initialOutputWait {2000};
    std::chrono::milliseconds initialOutputSettle {200};
    std::chrono::milliseconds execTimeout {60000};
    std::size_t execMaxOutputBytes = 4 * 1024 * 1024; // per output stream of one exec; the rest is dropped
};

// Why a session ended. `endReasonName` gives the `reason` of the stream's closed frame.
enum class EndReason { Closed, IdleTimeout, LinkDropped, ShellExited };

inline const char *endReasonName(EndReason reason)
{
    switch (reason) {
    case EndReason::Closed:
        return "closed";
    case EndReason::IdleTimeout:
        return "idle_timeout";
    case EndReason::LinkDropped:
        return "link_closed";
    case EndReason::ShellExited:
        return "exited";
    }
    return "closed";
}

// Written into a session's output when the SSH link under it drops; clients look for the bracketed text.
inline constexpr const char *DisconnectMarker = "[连接已断开]";
inline constexpr const char *DisconnectNotice = "\r\n[连接已断开]\r\n";

// One read of a session's output, and why the session ended when it had ended before the read.
struct TerminalRead
{
    std::string output;
    std::optional<EndReason> ended;
};

// What one `exec` left behind: standard output followed by standard error.
struct CommandOutput
{
    std::string output;
    int exitStatus = -1;
    bool timedOut = false;
};

using StreamId = std::uint64_t;

// A consumer that takes a session's output as it comes (the terminal stream). Both callbacks run on the
// SSH link's thread or on the thread that attached, never under the session's lock; they must not block:
// typically they post to the consumer's own executor, which then calls takeStreamOutput until it answers
// empty. A callback may still run once just after detachStream returned, so it should hold its consumer
// weakly.
struct OutputStream
{
    std::function<void()> onOutput; // output is waiting
    std::function<void(EndReason)> onEnded; // once; output still waiting stays takeable
};

} // namespace brivane::server::terminal
