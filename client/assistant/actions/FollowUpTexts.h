#pragma once

#include <QString>

namespace brivane::client {

// The messages that tell the agent how the user answered an action card. They are the same in every
// interface language: the agent reads their marker and command.
namespace followUpText {
QString confirm(const QString &command);
QString sentToTerminal(const QString &command);
QString doneByHand(const QString &command);
// `key`: "y", "n" or "Enter".
QString terminalInputSent(const QString &key);
} // namespace followUpText

// A command that may go to a terminal as typed text: no control characters but tab and line feed, which
// could otherwise press keys the user never saw (a carriage return, an escape sequence, Ctrl+C).
bool isWritableCommand(const QString &command);

} // namespace brivane::client
