#pragma once

#include "model/AssistantTypes.h"

#include <QList>
#include <QPlainTextEdit>

class QMimeData;

namespace brivane::client {

// The assistant's message editor: plain text only, the send key as chosen, pasted images handed over as
// attachments instead of being inserted.
class ComposerEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit ComposerEdit(QWidget *parent = nullptr);

    // With send-on-Enter, Enter sends and Shift/Ctrl+Enter break the line; without it, Ctrl+Enter sends
    // and Enter breaks the line.
    void setSendOnEnter(bool sendOnEnter) { m_sendOnEnter = sendOnEnter; }
    bool sendOnEnter() const { return m_sendOnEnter; }
    // The message as typed, non-breaking spaces read as blanks.
    QString messageText() const;

    // The images a paste carries (image files, or a bitmap), as attachments; empty when it has none.
    static QList<ImageAttachment> imagesOf(const QMimeData &source, qint64 nowMs);

Q_SIGNALS:
    void sendRequested();
    void imagesPasted(const QList<ImageAttachment> &images);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    bool m_sendOnEnter = true;
};

} // namespace brivane::client
