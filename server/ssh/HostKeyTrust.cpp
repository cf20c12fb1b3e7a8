#include "ssh/HostKeyTrust.h"

#include "ssh/SshTarget.h"

#include <algorithm>
#include <cctype>

namespace brivane::server::ssh {

namespace {

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

HostKeyTrust::HostKeyTrust(HostKeyStore &store, std::string scope) : m_store(store), m_scope(std::move(scope))
{
}

SshResult<HostKeySeen> HostKeyTrust::verify(const std::string &host, std::uint16_t port,
                                            const std::string &fingerprint, bool strict) const
{
    const HostKeyId id {m_scope, lowerCase(host), port};
    const auto known = m_store.trustedFingerprint(id);
    if (known && *known == fingerprint)
        return HostKeySeen {fingerprint, HostKeyEvent::Matched};
    if (known) {
        const HostKeySeen changed {fingerprint, HostKeyEvent::Changed};
        if (!strict)
            return changed;
        SshError refused =
            sshError(SshErrc::HostKeyChanged,
                     "Host key for " + endpointLabel(host, port) + " has changed; refusing to connect");
        refused.hostKey = changed;
        return refused;
    }
    if (!m_store.trust(id, fingerprint) && strict) {
        return sshError(SshErrc::HostKeyNotRecorded,
                        "The host key of " + endpointLabel(host, port) + " could not be recorded");
    }
    return HostKeySeen {fingerprint, HostKeyEvent::TrustedNew};
}

} // namespace brivane::server::ssh
