/*
 * Splits one ssh_config line into a lower-cased keyword and its arguments, taking the double
 * quotes off a quoted argument. skipSpaces and parseSshConfigLine share one index, which moves
 * left to right through the keyword, an optional '=' and then the arguments.
 */
#include "sshconfig/SshConfigLine.h"

namespace brivane::client {
namespace {

void skipSpaces(const QString &text, qsizetype &at)
{
    while (at < text.size() && text.at(at).isSpace())
        ++at;
}

} // namespace

Result<SshConfigLine> parseSshConfigLine(const QString &text)
{
    SshConfigLine line;
    qsizetype at = 0;
    skipSpaces(text, at);
    // A blank line or a comment line returns an empty keyword and no arguments.
    if (at == text.size() || text.at(at) == QLatin1Char('#'))
        return line;

    const qsizetype keywordStart = at;
    // The keyword stops at whitespace or at '=', so "Port=22" gives the keyword "port" and the
    // argument "22".
    while (at < text.size() && !text.at(at).isSpace() && text.at(at) != QLatin1Char('='))
        ++at;
    line.keyword = text.mid(keywordStart, at - keywordStart).toLower();
    skipSpaces(text, at);
    // Only one '=' is consumed. For "Port = 22" the spaces are skipped, the '=' is taken, and the
    // loop then skips the spaces before "22".
    if (at < text.size() && text.at(at) == QLatin1Char('='))
        ++at;

    while (true) {
        skipSpaces(text, at);
        if (at == text.size() || text.at(at) == QLatin1Char('#'))
            break;
        // A quoted argument runs to the next '"' with no escapes. Text right after the closing
        // quote starts a new argument, so "a"b gives "a" and "b".
        if (text.at(at) == QLatin1Char('"')) {
            const qsizetype close = text.indexOf(QLatin1Char('"'), at + 1);
            if (close < 0)
                return fail(QStringLiteral("unclosed quote"));
            line.arguments.append(text.mid(at + 1, close - at - 1));
            at = close + 1;
            continue;
        }
        // An unquoted argument ends only at whitespace, so a '#' or '"' inside it is kept.
        const qsizetype start = at;
        while (at < text.size() && !text.at(at).isSpace())
            ++at;
        line.arguments.append(text.mid(start, at - start));
    }
    return line;
}

} // namespace brivane::client
