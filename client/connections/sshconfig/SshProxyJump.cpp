#include "sshconfig/SshProxyJump.h"

#include <algorithm>

namespace brivane::client {

std::optional<int> parseSshPort(const QString &text)
{
    // The 5-digit cap stops toInt from overflowing. "+22" and " 22" fail the digit check, while
    // "0" and "65536" are rejected below.
    if (text.isEmpty() || text.size() > 5 ||
        !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    const int port = text.toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

std::optional<SshJumpHop> parseSshJumpHop(const QString &text)
{
    QString rest = text;
    if (rest.startsWith(QLatin1String("ssh://")))
        rest = rest.mid(6);
    if (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);

    SshJumpHop hop;
    // The last '@' is used, so "a@b@host" gives the user "a@b" and the host "host". "@host" is
    // rejected because the user is empty.
    const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        hop.user = rest.left(at);
        rest = rest.mid(at + 1);
        if (hop.user->isEmpty())
            return std::nullopt;
    }
    // "[::1]:2222" gives host "::1" and port "2222". "[::1]x" is rejected.
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        hop.host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (after.startsWith(QLatin1Char(':')))
            hop.port = after.mid(1);
        else if (!after.isEmpty())
            return std::nullopt;
    } else if (rest.count(QLatin1Char(':')) == 1) {
        // Exactly one colon means host:port. "host:" sets port to an empty string, which is left
        // for the caller's check.
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        hop.host = rest.left(colon);
        hop.port = rest.mid(colon + 1);
    } else {
        hop.host = rest; // a bare IPv6 address keeps its colons
    }
    // Text such as "user@" or ":22" has no host, so nothing is returned.
    if (hop.host.isEmpty())
        return std::nullopt;
    return hop;
}

} // namespace brivane::client
