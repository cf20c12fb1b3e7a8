#pragma once

#include <QString>

#include <optional>

namespace brivane::client {

// The port numbers ssh accepts: 1 to 65535, digits only.
std::optional<int> parseSshPort(const QString &text);

// One jump host as ProxyJump writes it: [user@]host[:port] or ssh://[user@]host[:port];
// an IPv6 address with a port is written in brackets.
struct SshJumpHop
{
    QString host;
    std::optional<QString> user;
    std::optional<QString> port; // as written; checked by the caller
};

// Nothing when the text names no host.
std::optional<SshJumpHop> parseSshJumpHop(const QString &text);

} // namespace brivane::client
