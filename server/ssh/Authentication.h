#pragma once

#include "ssh/SshResult.h"
#include "ssh/SshTarget.h"

#include <libssh/libssh.h>

namespace brivane::server::ssh {

// Logs in on a connected session with the target's credentials: a password (the "password" method, else
// keyboard-interactive answered with the password) or a pasted private key, opened with the
// passphrase when it has one. A server that accepts the
// "none" method is refused.
SshStatus authenticate(ssh_session session, const SshTarget &target);

} // namespace brivane::server::ssh
