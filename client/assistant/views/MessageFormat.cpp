/*
 * Text rules for message rows: the footer's time, an attachment's size caption, and whether an
 * assistant's content repeats its last result step.
 */
#include "views/MessageFormat.h"

#include <QDateTime>
#include <QLocale>

namespace brivane::client {

QString formatMessageTime(qint64 timestampMs, const QString &language)
{
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(timestampMs);
    if (language == QLatin1String("en-US"))
        return QLocale(QLocale::English, QLocale::UnitedStates)
            .toString(time, QStringLiteral("MM/dd, h:mm AP"));
    // "zh-CN" maps to the Chinese locale; any other code goes to QLocale by name.
    const QLocale locale(language == QLatin1String("zh-CN") ? QLocale(QLocale::Chinese, QLocale::China)
                                                            : QLocale(language));
    return locale.toString(time, QStringLiteral("MM/dd HH:mm"));
}

QString formatAttachmentSize(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(QString::number(double(bytes) / 1024.0, 'f', 1));
    return QStringLiteral("%1 MB").arg(QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1));
}

bool showsContentBelowSteps(const ChatMessage &message)
{
    const QString content = message.content.trimmed();
    if (content.isEmpty())
        return false;
    // Walking from the end, the first result step decides; with no result step the content is
    // shown.
    for (auto step = message.steps.crbegin(); step != message.steps.crend(); ++step) {
        if (step->stepType != QLatin1String("result"))
            continue;
        // A result step with empty content is compared through its error text instead.
        const QString shown =
            step->content && !step->content->isEmpty() ? *step->content : step->error.value_or(QString());
        return shown.trimmed() != content;
    }
    return true;
}

} // namespace brivane::client
