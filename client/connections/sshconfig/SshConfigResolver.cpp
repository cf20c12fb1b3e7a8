/*
 * Finds, for one host name, the few options an import needs by walking the parsed options in file
 * order. Each option carries a list of host conditions, and appliesTo requires every one of them
 * to match. keepFirst fills a slot only while it is still empty, so the first matching value is
 * the one kept.
 */
#include "sshconfig/SshConfigResolver.h"

#include "sshconfig/SshHostPattern.h"

#include <algorithm>

namespace brivane::client {
namespace {

bool appliesTo(const SshConfigOption &option, const QString &name)
{
    // all_of over an empty list is true, so an option with no host conditions applies to every
    // name.
    return std::all_of(
        option.hostConditions.cbegin(), option.hostConditions.cend(),
        [&name](const QStringList &patterns) { return matchesSshHostPatterns(name, patterns); });
}

void keepFirst(std::optional<QString> &slot, const QStringList &arguments)
{
    // An option with no arguments leaves the slot empty, so a later option can still fill it.
    if (!slot && !arguments.isEmpty())
        slot = arguments.first();
}

} // namespace

SshResolvedOptions resolveSshOptions(const SshConfigDocument &document, const QString &name)
{
    SshResolvedOptions resolved;
    for (const SshConfigOption &option : document.options) {
        if (!appliesTo(option, name))
            continue;
        const QString &keyword = option.keyword;
        // ProxyJump is taken only while no ProxyCommand is set, and ProxyCommand only while
        // neither is set. Whichever of the two comes first in the file wins; for example,
        // ProxyCommand followed by ProxyJump keeps only proxyCommand.
        if (keyword == QLatin1String("hostname"))
            keepFirst(resolved.hostName, option.arguments);
        else if (keyword == QLatin1String("port"))
            keepFirst(resolved.port, option.arguments);
        else if (keyword == QLatin1String("user"))
            keepFirst(resolved.user, option.arguments);
        else if (keyword == QLatin1String("identityfile"))
            keepFirst(resolved.identityFile, option.arguments);
        else if (keyword == QLatin1String("proxyjump") && !resolved.proxyCommand)
            keepFirst(resolved.proxyJump, option.arguments);
        else if (keyword == QLatin1String("proxycommand") && !resolved.proxyJump && !resolved.proxyCommand &&
                 !option.arguments.isEmpty())
            resolved.proxyCommand =
                option.arguments.join(QLatin1Char(' ')); // the command is the rest of the line
    }
    return resolved;
}

} // namespace brivane::client
