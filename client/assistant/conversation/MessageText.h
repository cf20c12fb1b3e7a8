#pragma once

#include <QString>

#include <optional>

namespace brivane::client {

// A text as compared: tags and entities resolved, white space collapsed, trimmed.
QString plainText(const QString &text);

// A user message as it came back from the service, without the "Current server：…" line the send put in
// front of it.
QString withoutServerPrefix(const QString &text);

// The follow-up markers an action card's answer starts with.
namespace ActionMarker {
inline const QString CONFIRM = QStringLiteral("[CORVANE_ACTION_CONFIRM]");
inline const QString MANUAL_DONE = QStringLiteral("[CORVANE_ACTION_MANUAL_DONE]");
inline const QString CANCEL = QStringLiteral("[CORVANE_ACTION_CANCEL]");
inline const QString STDIN_SENT = QStringLiteral("[CORVANE_ACTION_STDIN_SENT]");
} // namespace ActionMarker

// A user message that answers an action card: a marker on its first line and the command in a fenced
// bash block after it.
struct ActionAnswerText
{
    QString marker;
    QString resolution;
    QString command; // trimmed, never empty
    QString displayText;
};

// `text` without its server line. A marker further down (quoted context, a pasted log) is not an answer.
std::optional<ActionAnswerText> parseActionAnswer(const QString &text);

// The command in a fenced bash block, as the conversation shows it.
QString bashBlock(const QString &command);

} // namespace brivane::client
