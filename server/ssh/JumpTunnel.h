#pragma once

#include "ssh/LinkLoop.h"
#include "ssh/SshResult.h"

#include <cstdint>
#include <string>

namespace brivane::server::ssh {

// Reaches host:port through a jump host. libssh 0.10 can only run a session over a real descriptor, so the
// target session gets one end of a socket pair, and a watch on the jump link's thread copies bytes between
// the other end and a direct-tcpip channel of the jump session. When either side ends, the other is
// closed, so the target link notices a lost jump host as a dropped connection.
// Must not be called on the jump link's own thread. The returned descriptor belongs to the caller.
SshResult<int> openJumpTunnel(LinkLoop &jumpLoop, const std::string &jumpLabel, const std::string &host,
                              std::uint16_t port);

} // namespace brivane::server::ssh
