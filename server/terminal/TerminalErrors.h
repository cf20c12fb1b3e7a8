#pragma once

#include "core/Expected.h"
#include "terminal/TerminalTypes.h"

#include <string>

namespace brivane::server::terminal {

// Envelope codes and texts the client classifies: a missing session is ILLEGAL_PARAMETER with "不存在" in
// its text (a link that is down is sshNotConnected(), shared with the other SSH calls).
namespace codes {
inline constexpr const char *IllegalParameter = "ILLEGAL_PARAMETER";
inline constexpr const char *ChannelFailed = "SSH_CHANNEL_FAILED";
inline constexpr const char *InputBacklog = "TERMINAL_INPUT_BACKLOG";
inline constexpr const char *Busy = "TERMINAL_BUSY";
inline constexpr const char *ExecTimedOut = "TERMINAL_EXEC_TIMEOUT";
} // namespace codes

inline Failure sessionMissing()
{
    return failure(codes::IllegalParameter, "终端会话不存在 (terminal session does not exist)");
}

inline Failure sessionEnded()
{
    return failure(codes::IllegalParameter, "终端会话已关闭 (terminal session is closed)");
}

inline Failure invalidSize()
{
    return failure(server::codes::InvalidArgument,
                   "cols and rows must be between 1 and " + std::to_string(MaxTerminalCells));
}

inline Failure busy()
{
    return failure(codes::Busy, "The server is busy with other terminals; try again in a moment");
}

} // namespace brivane::server::terminal
