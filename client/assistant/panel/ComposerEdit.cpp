/*
 * Turns key presses and pastes in a plain-text editor into send requests and image attachments.
 * keyPressEvent uses the send-on-Enter flag and the held modifiers to decide whether Enter emits
 * sendRequested or inserts a line feed. insertFromMimeData runs pasted or dropped data through
 * imagesOf: if it yields images, it emits imagesPasted; otherwise it inserts only the text. Each
 * attachment carries its bytes as a base64 data URL, with an id built from the paste time and the
 * image's position.
 */
#include "panel/ComposerEdit.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMimeDatabase>

namespace brivane::client {

namespace {

// Gives the file extension for a generated name: the part after the slash, "png" when it is
// missing, and "jpeg" shortened, so "image/jpeg" gives "jpg".
QString subtypeOf(const QString &mimeType)
{
    QString subtype = mimeType.section(QLatin1Char('/'), 1);
    if (subtype.isEmpty())
        return QStringLiteral("png");
    if (subtype == QLatin1String("jpeg"))
        return QStringLiteral("jpg");
    return subtype;
}

// position numbers the image within one paste, which keeps ids distinct for images of the same
// time; nowMs 1000 and position 1 give id "pasted_image_1000_1" and, with no name and a PNG type,
// "pasted-image-2.png".
ImageAttachment attachment(const QByteArray &bytes, QString name, QString mimeType, qint64 nowMs,
                           int position)
{
    if (mimeType.isEmpty())
        mimeType = QStringLiteral("image/png");
    if (name.isEmpty())
        name = QStringLiteral("pasted-image-%1.%2").arg(position + 1).arg(subtypeOf(mimeType));
    ImageAttachment image;
    image.id = QStringLiteral("pasted_image_%1_%2").arg(nowMs).arg(position);
    image.name = name;
    image.mimeType = mimeType;
    image.size = bytes.size();
    image.dataUrl = QStringLiteral("data:%1;base64,").arg(mimeType) + QString::fromLatin1(bytes.toBase64());
    return image;
}

} // namespace

ComposerEdit::ComposerEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
}

QString ComposerEdit::messageText() const
{
    QString text = toPlainText();
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    return text;
}

QList<ImageAttachment> ComposerEdit::imagesOf(const QMimeData &source, qint64 nowMs)
{
    QList<ImageAttachment> images;
    const QMimeDatabase types;
    // Local files are tried first; a non-local URL, a non-image type or a file that fails to open
    // is skipped without notice.
    for (const QUrl &url : source.urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        const QString mimeType = types.mimeTypeForFile(path).name();
        if (!mimeType.startsWith(QLatin1String("image/")))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The position is the count appended so far, so skipped files leave no gaps in the
        // numbering.
        images.append(
            attachment(file.readAll(), QFileInfo(path).fileName(), mimeType, nowMs, int(images.size())));
    }
    // The bitmap is read only when no image file was found, so a paste carrying both yields the
    // files alone.
    if (images.isEmpty() && source.hasImage()) {
        const QImage bitmap = qvariant_cast<QImage>(source.imageData());
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The bitmap is re-encoded as PNG whatever its source format; a null bitmap or a failed
        // save gives no attachment.
        if (!bitmap.isNull() && bitmap.save(&buffer, "PNG"))
            images.append(attachment(bytes, QString(), QStringLiteral("image/png"), nowMs, 0));
    }
    return images;
}

void ComposerEdit::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    // Dropping the keypad modifier makes the numeric-pad Enter count as plain Enter.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool command = mods & (Qt::ControlModifier | Qt::MetaModifier);
    // With send-on-Enter, only a bare Enter sends; otherwise Ctrl or Meta sends unless Shift is
    // also held, so Ctrl+Shift+Enter breaks the line.
    const bool sends = m_sendOnEnter ? mods == Qt::NoModifier : command && !(mods & Qt::ShiftModifier);
    // Every Enter is accepted here, so the base editor never inserts a break of its own.
    event->accept();
    if (sends) {
        Q_EMIT sendRequested();
        return;
    }
    // In a read-only editor the key is swallowed without editing.
    if (isReadOnly())
        return;
    // A plain line feed whatever the modifier, so the message never holds a line separator.
    insertPlainText(QStringLiteral("\n"));
    ensureCursorVisible();
}

bool ComposerEdit::canInsertFromMimeData(const QMimeData *source) const
{
    // URLs are accepted even when they are not images; insertFromMimeData then falls back to the
    // data's text, if it has any.
    return source->hasText() || source->hasImage() || source->hasUrls();
}

void ComposerEdit::insertFromMimeData(const QMimeData *source)
{
    // Images win: when any are found, the text of the same paste is dropped.
    const QList<ImageAttachment> images = imagesOf(*source, QDateTime::currentMSecsSinceEpoch());
    if (!images.isEmpty()) {
        Q_EMIT imagesPasted(images);
        return;
    }
    if (source->hasText())
        insertPlainText(source->text());
}

} // namespace brivane::client
