#pragma once

#include "core/Expected.h"
#include "ssh/SshError.h"

#include <optional>

namespace brivane::server {

// Envelope codes of SSH failures. Their `info` is the SSH layer's text, which names the host and the
// step that failed and never holds a credential.
namespace sshcodes {
inline constexpr const char *AuthenticationFailed = "SSH_AUTH_FAILED";
inline constexpr const char *HostUnreachable = "SSH_HOST_UNREACHABLE";
inline constexpr const char *TimedOut = "SSH_TIMEOUT";
inline constexpr const char *HostKeyChanged = "SSH_HOST_KEY_CHANGED";
inline constexpr const char *HostKeyNotRecorded = "SSH_HOST_KEY_NOT_RECORDED";
inline constexpr const char *BadPrivateKey = "SSH_PRIVATE_KEY_INVALID";
inline constexpr const char *JumpHostFailed = "SSH_JUMP_HOST_FAILED";
inline constexpr const char *ConnectFailed = "SSH_CONNECT_FAILED";
inline constexpr const char *Busy = "SSH_BUSY";
// The connection has no live link; the client recognises "SSH" and "not connected" in the text.
inline constexpr const char *NotConnected = "SSH_NOT_CONNECTED";
} // namespace sshcodes

Failure sshNotConnected();

struct SshFailure
{
    Failure failure;
    const char *auditResult; // audit::Blocked for a refused host key, audit::Failed otherwise
    std::optional<ssh::HostKeySeen> hostKey; // the target's key, when it was refused
};

SshFailure describeSshFailure(const ssh::SshError &error);

} // namespace brivane::server
