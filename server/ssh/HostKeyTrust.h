#pragma once

#include "ssh/HostKeyStore.h"
#include "ssh/SshResult.h"

namespace brivane::server::ssh {

// Decides whether the key a server presents may be trusted, for one user's scope. An unknown host is trusted
// on first use and its key recorded. A changed key is refused under strict checking; without it, the key is
// accepted for this one connect and the key trusted before stays the trusted one.
class HostKeyTrust
{
public:
    HostKeyTrust(HostKeyStore &store, std::string scope);

    // The refusal of a changed key carries it in SshError::hostKey.
    SshResult<HostKeySeen> verify(const std::string &host, std::uint16_t port, const std::string &fingerprint,
                                  bool strict) const;

private:
    HostKeyStore &m_store;
    std::string m_scope;
};

} // namespace brivane::server::ssh
