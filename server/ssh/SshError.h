#pragma once

#include "ssh/HostKeySeen.h"

#include <optional>
#include <string>
#include <system_error>

namespace brivane::server::ssh {

// Why an SSH operation failed. The values work as std::error_code through `make_error_code`.
enum class SshErrc {
    AuthenticationFailed = 1,
    ConnectionRefused,
    HostUnreachable,
    TimedOut,
    ConnectionFailed,
    HostKeyChanged,
    HostKeyNotRecorded,
    BadPrivateKey,
    LinkClosed,
    ChannelFailed,
    InvalidRequest,
    LimitReached,
};

const std::error_category &sshCategory();
std::error_code make_error_code(SshErrc code);

// A failure with the text the user is shown. `message` never contains a password or a key.
// `atJumpHost` tells that the failing step was the jump host, not the target. `hostKey` is the target's key
// when it was the reason for the refusal.
struct SshError
{
    std::error_code code;
    std::string message;
    bool atJumpHost = false;
    std::optional<HostKeySeen> hostKey;
};

SshError sshError(SshErrc code, std::string message);

} // namespace brivane::server::ssh

template<> struct std::is_error_code_enum<brivane::server::ssh::SshErrc> : std::true_type
{
};
