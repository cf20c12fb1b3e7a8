#pragma once

#include "ssh/HostKeyStore.h"
#include "ssh/SshResult.h"

namespace brivane::server::ssh {

// Decides whether the key a server presents may be trusted, for one user's scope.
// Strict: an unknown host is trusted on first use and recorded; a changed key is refused.
// Not strict: any key is accepted and recorded as the new trusted one.
class HostKeyTrust
{
public:
    HostKeyTrust(HostKeyStore &store, std::string scope);

    SshStatus verify(const std::string &host, std::uint16_t port, const std::string &fingerprint,
                     bool strict) const;

private:
    HostKeyStore &m_store;
    std::string m_scope;
};

} // namespace brivane::server::ssh
