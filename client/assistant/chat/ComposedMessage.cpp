/*
 * Builds the two texts of one send: sent goes to the service and displayed goes into the
 * conversation. Sent carries every context item's full content as a quote, a numbered image list
 * and a leading current-server line. Displayed carries only a label and short preview per context
 * item, and it shows an action-card answer as a localized sentence.
 */
#include "chat/ComposedMessage.h"

#include "conversation/MessageText.h"
#include "i18n/LanguageStore.h"

#include <QStringList>

namespace brivane::client {

namespace {

constexpr qsizetype PREVIEW_LIMIT = 80;

QString quoted(const QString &text)
{
    // Every line gets the prefix, empty ones too: "a\n\nb" becomes "> a\n> \n> b".
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line.prepend(QStringLiteral("> "));
    return lines.join(QLatin1Char('\n'));
}

QString preview(const QString &content)
{
    // The first three lines are joined with spaces. Anything longer than 80 characters is cut to
    // 80 plus "...", so a preview never exceeds 83.
    QString shown = content.split(QLatin1Char('\n')).mid(0, 3).join(QLatin1Char(' '));
    if (shown.size() > PREVIEW_LIMIT)
        shown = shown.left(PREVIEW_LIMIT) + QStringLiteral("...");
    return shown;
}

QString withSection(const QString &text, const QString &section)
{
    // Sections are set apart by a blank line; empty text gets the section alone, with no leading
    // blank.
    return text.isEmpty() ? section : text + QStringLiteral("\n\n") + section;
}

// How an answer to an action card reads in the conversation; only a marker on the first line counts.
std::optional<QString> answerDisplay(const QString &text)
{
    // A confirm answer shows the display text from parseActionAnswer. Manual-done and cancel
    // markers on the first line give fixed localized sentences. Anything else returns nullopt, so
    // displayed equals the text.
    if (const std::optional<ActionAnswerText> answer = parseActionAnswer(text);
        answer && answer->marker == ActionMarker::CONFIRM)
        return answer->displayText;
    const QString firstLine = text.section(QLatin1Char('\n'), 0, 0);
    if (firstLine.contains(ActionMarker::MANUAL_DONE))
        return t(QStringLiteral("manualActionCompleted"));
    if (firstLine.contains(ActionMarker::CANCEL))
        return t(QStringLiteral("actionCanceled"));
    return std::nullopt;
}

} // namespace

QString ServerFacts::displayName() const
{
    if (!name.isEmpty())
        return name;
    // A connection with no name shows its user name, e.g. "root", and one with neither shows
    // "SSH".
    return username.isEmpty() ? QStringLiteral("SSH") : username;
}

QString formatByteSize(qint64 bytes)
{
    // 512 gives "512 B", 1536 gives "1.5 KB" and 2097152 gives "2.0 MB", always with one decimal
    // above bytes.
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1024 * 1024)
        return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

ComposedMessage composeMessage(const ComposeInput &input)
{
    // With no text but images, the localized default prompt stands in for both texts.
    const QString text = input.text.isEmpty() && !input.images.isEmpty()
        ? t(QStringLiteral("pastedImageDefaultPrompt"))
        : input.text;
    ComposedMessage message {text, answerDisplay(text).value_or(text)};

    if (!input.context.isEmpty()) {
        QStringList contents;
        QStringList entries;
        for (const InlineChip &item : input.context) {
            // Sent joins all contents with TAG_SEPARATOR under one heading. Displayed lists label
            // and preview per item, separated by quoted blank lines.
            contents << item.content;
            entries << QStringLiteral("> **") + item.label + QStringLiteral("**\n> ") + preview(item.content);
        }
        const QString heading =
            QStringLiteral("**") + t(QStringLiteral("referenceContextTitle")) + QStringLiteral("：**\n");
        message.sent =
            withSection(message.sent, heading + quoted(contents.join(ChatContextStore::TAG_SEPARATOR)));
        message.displayed = withSection(message.displayed, entries.join(QStringLiteral("\n>\n")));
    }

    if (!input.images.isEmpty()) {
        QStringList lines;
        // Numbered from 1; this list goes only into the sent text.
        for (qsizetype i = 0; i < input.images.size(); ++i) {
            const ImageAttachment &image = input.images[i];
            lines << QStringLiteral("> %1. %2 (%3, %4)")
                         .arg(i + 1)
                         .arg(image.name, image.mimeType, formatByteSize(image.size));
        }
        message.sent = withSection(message.sent,
                                   QStringLiteral("**") + t(QStringLiteral("imageAttachmentsTitle")) +
                                       QStringLiteral("：**\n") + lines.join(QLatin1Char('\n')));
    }

    if (input.server) {
        const ServerFacts &server = *input.server;
        // Prepended last, so the server line comes before the text and every section; displayed
        // never gets it.
        message.sent = t(QStringLiteral("currentServerPrefix")) + QStringLiteral("：") +
            server.displayName() + QStringLiteral(" (") + server.username + QLatin1Char('@') + server.host +
            QLatin1Char(':') + QString::number(server.port) + QStringLiteral(")\n\n") + message.sent;
    }
    return message;
}

} // namespace brivane::client
