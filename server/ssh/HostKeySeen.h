#pragma once

#include <string>

namespace brivane::server::ssh {

// How the key a server presented compares with the one the user trusts for that server.
enum class HostKeyEvent {
    TrustedNew, // no key was trusted yet; this one is now
    Matched, // the trusted key
    Changed, // another key than the trusted one, which stays trusted
};

// "TRUSTED_NEW", "MATCHED", "CHANGED".
const char *hostKeyEventName(HostKeyEvent event);

// The host key of one connect: its fingerprint ("SHA256:…", as OpenSSH prints it) and how it was judged.
struct HostKeySeen
{
    std::string fingerprint;
    HostKeyEvent event = HostKeyEvent::Matched;
};

} // namespace brivane::server::ssh
