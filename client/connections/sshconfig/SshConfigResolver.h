#pragma once

#include "sshconfig/SshConfigDocument.h"

#include <optional>

namespace brivane::client {

// The options an import needs, as written in the file, for one host name. Each holds the first value
// obtained for it; ProxyJump and ProxyCommand compete, so at most one of the two is set.
struct SshResolvedOptions
{
    std::optional<QString> hostName;
    std::optional<QString> port;
    std::optional<QString> user;
    std::optional<QString> identityFile; // the first one; later ones are only tried by ssh after it
    std::optional<QString> proxyJump;
    std::optional<QString> proxyCommand;
};

// Walks the options in file order and keeps, for each, the first value of a block that matches the name.
SshResolvedOptions resolveSshOptions(const SshConfigDocument &document, const QString &name);

} // namespace brivane::client
