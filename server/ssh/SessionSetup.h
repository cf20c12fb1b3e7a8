#pragma once

#include "ssh/HostKeyTrust.h"
#include "ssh/SshResult.h"
#include "ssh/SshTarget.h"

#include <libssh/libssh.h>

#include <memory>

namespace brivane::server::ssh {

struct SessionDeleter
{
    void operator()(ssh_session session) const;
};
using SessionPtr = std::unique_ptr<ssh_session_struct, SessionDeleter>;

struct OpenedSession
{
    SessionPtr session;
    HostKeySeen hostKey;
};

// Connects to `target`, checks its host key against `trust` before any credential is sent, and logs in.
// With a `transportFd` the session talks over that socket instead of opening its own (a jump host
// tunnel); the session owns the descriptor from then on. Blocks for at most a few connect time-outs.
SshResult<OpenedSession> openSession(const SshTarget &target, const HostKeyTrust &trust,
                                     int transportFd = -1);

// The server's host key as OpenSSH prints it ("SHA256:…"), or empty when it cannot be read.
std::string serverFingerprint(ssh_session session);

} // namespace brivane::server::ssh
