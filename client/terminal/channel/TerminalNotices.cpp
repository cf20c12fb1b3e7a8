/*
 * Builds the bytes the client writes into a terminal for its own notices: the text wrapped in a
 * colour code and a reset.
 */
#include "channel/TerminalNotices.h"

namespace brivane::client::terminalNotices {

QByteArray line(Colour colour, const QString &text, bool onNewLine)
{
    QByteArray bytes;
    if (onNewLine)
        bytes += "\r\n";
    // The enum value is the SGR foreground code, so Yellow writes ESC[33m before the text.
    bytes += "\x1b[" + QByteArray::number(int(colour)) + 'm';
    bytes += text.toUtf8();
    bytes += "\x1b[0m\r\n";
    return bytes;
}

QByteArray disconnected(const QString &reason)
{
    return line(Colour::Yellow, QStringLiteral("*** %1，按 Enter 重新连接 ***").arg(reason));
}

} // namespace brivane::client::terminalNotices
