/*
 * Maps SSH-layer errors to envelope codes and builds the failure describing them: the message, the
 * audit result and any host key the target presented.
 */
#include "SshFailure.h"

#include "audit/AuditLog.h"

namespace brivane::server {

Failure sshNotConnected()
{
    return failure(sshcodes::NotConnected, "SSH connection is not connected; connect it again");
}

namespace {

const char *codeFor(const std::error_code &code)
{
    using ssh::SshErrc;
    if (code == make_error_code(SshErrc::AuthenticationFailed))
        return sshcodes::AuthenticationFailed;
    // A refused connection and an unreachable host share one client code.
    if (code == make_error_code(SshErrc::ConnectionRefused) ||
        code == make_error_code(SshErrc::HostUnreachable))
        return sshcodes::HostUnreachable;
    if (code == make_error_code(SshErrc::TimedOut))
        return sshcodes::TimedOut;
    if (code == make_error_code(SshErrc::HostKeyChanged))
        return sshcodes::HostKeyChanged;
    if (code == make_error_code(SshErrc::HostKeyNotRecorded))
        return sshcodes::HostKeyNotRecorded;
    if (code == make_error_code(SshErrc::BadPrivateKey))
        return sshcodes::BadPrivateKey;
    // Hitting a link limit answers with the general limit code, not an SSH-specific one.
    if (code == make_error_code(SshErrc::LimitReached))
        return codes::LimitExceeded;
    return sshcodes::ConnectFailed;
}

} // namespace

SshFailure describeSshFailure(const ssh::SshError &error)
{
    // The key-changed check reads the underlying code even for jump host errors. A changed jump
    // host key therefore still gets the advice and the Blocked result.
    const bool keyChanged = error.code == make_error_code(ssh::SshErrc::HostKeyChanged);
    std::string info = error.message;
    if (keyChanged) {
        info += ". If the server's key was changed on purpose, turn off strict host key checking for that "
                "connection to connect anyway; the key trusted before stays the trusted one.";
    }
    // Any error at the jump host is reported as JumpHostFailed, whatever its underlying code.
    const char *code = error.atJumpHost ? sshcodes::JumpHostFailed : codeFor(error.code);
    return SshFailure {failure(code, std::move(info)), keyChanged ? audit::Blocked : audit::Failed,
                       error.hostKey};
}

} // namespace brivane::server
