#pragma once

#include <QByteArray>
#include <QString>

namespace brivane::client::terminalNotices {

enum class Colour { Red = 31, Green = 32, Yellow = 33 };

// A line the client writes into a terminal: coloured, reset, ended by CR LF; on a new line it starts with
// CR LF as well.
QByteArray line(Colour colour, const QString &text, bool onNewLine = true);
// "*** {reason}，按 Enter 重新连接 ***" in yellow on a new line.
QByteArray disconnected(const QString &reason);

} // namespace brivane::client::terminalNotices
