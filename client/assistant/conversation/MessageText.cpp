/*
 * Normalises and reads the text of conversation messages. plainText reduces markup to comparable
 * words, and withoutServerPrefix cuts off the server line that a send puts first.
 * parseActionAnswer recognises a follow-up that answers an action card. It searches for a fenced
 * block in the same format bashBlock builds, and it uses bashBlock to build the display text of a
 * confirmation.
 */
#include "conversation/MessageText.h"

#include "i18n/LanguageStore.h"

#include <QRegularExpression>

namespace brivane::client {

QString plainText(const QString &text)
{
    static const QRegularExpression lineBreaks(QStringLiteral("<br\\s*/?>|</(div|p|li)\\s*>"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QString plain = text;
    // Block-ending tags become a break first, so the words on either side stay apart once the tags
    // go: "a</p>b" becomes "a\nb", then "a b" after the collapse below, where removing the tag
    // alone would give "ab".
    plain.replace(lineBreaks, QStringLiteral("\n"));
    plain.remove(tags);
    // &amp; is decoded last, so "&amp;lt;" ends as the literal "&lt;" instead of being decoded
    // twice into "<".
    plain.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
        .replace(QStringLiteral("&nbsp;"), QStringLiteral(" "))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    plain.replace(space, QStringLiteral(" "));
    return plain.trimmed();
}

QString withoutServerPrefix(const QString &text)
{
    // Lazily matches from either server label through the first run of two or more newlines, that
    // is, up to the first blank line. Text with no blank line after the label is returned
    // unchanged.
    static const QRegularExpression prefix(
        QStringLiteral("^\\s*(当前服务器|Current server)\\s*[：:][\\s\\S]*?\\n{2,}"));
    const QRegularExpressionMatch match = prefix.match(text);
    if (!match.hasMatch())
        return text;
    return text.mid(match.capturedEnd()).trimmed();
}

QString bashBlock(const QString &command)
{
    return QStringLiteral("```bash\n") + command + QStringLiteral("\n```");
}

std::optional<ActionAnswerText> parseActionAnswer(const QString &text)
{
    const QString body = text.trimmed();
    const QString firstLine = body.section(QLatin1Char('\n'), 0, 0).trimmed();
    struct Kind
    {
        const QString &marker;
        QString resolution;
    };
    const Kind kinds[] = {{ActionMarker::CONFIRM, QStringLiteral("confirmed")},
                          {ActionMarker::MANUAL_DONE, QStringLiteral("manual_done")},
                          {ActionMarker::CANCEL, QStringLiteral("canceled")},
                          {ActionMarker::STDIN_SENT, QStringLiteral("stdin_sent")}};
    // The first marker on the line counts.
    const Kind *found = nullptr;
    qsizetype foundAt = -1;
    // Picks the marker at the smallest position on the first line, whatever its order in kinds. A
    // line holding CANCEL before CONFIRM counts as a cancel.
    for (const Kind &kind : kinds) {
        const qsizetype at = firstLine.indexOf(kind.marker);
        if (at >= 0 && (foundAt < 0 || at < foundAt)) {
            found = &kind;
            foundAt = at;
        }
    }
    if (!found)
        return std::nullopt;
    static const QRegularExpression block(QStringLiteral("```bash\\n([\\s\\S]*?)\\n```"));
    // The search for the bash block starts after the first occurrence of the chosen marker, which
    // lies on the first line, so a fenced block before the marker is never taken.
    const qsizetype afterMarker = body.indexOf(found->marker) + found->marker.size();
    const QRegularExpressionMatch match = block.match(body, afterMarker);
    if (!match.hasMatch())
        return std::nullopt;
    const QString command = match.captured(1).trimmed();
    // A block holding only white space is not an answer, which keeps command non-empty.
    if (command.isEmpty())
        return std::nullopt;

    ActionAnswerText answer {found->marker, found->resolution, command, {}};
    if (found->marker == ActionMarker::CONFIRM)
        answer.displayText =
            t(QStringLiteral("confirmedActionContinue")) + QStringLiteral("\n\n") + bashBlock(command);
    else if (found->marker == ActionMarker::CANCEL)
        answer.displayText = t(QStringLiteral("actionCanceled"));
    else
        answer.displayText = t(QStringLiteral("manualActionCompleted"));
    return answer;
}

} // namespace brivane::client
