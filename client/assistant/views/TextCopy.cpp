/*
 * Copies text to the clipboard and keeps a short-lived outcome. copy writes through the given
 * writer, or the system clipboard when the writer is empty, then sets Copied or Failed and
 * restarts a single-shot timer that returns the state to Idle after kShownMs.
 */
#include "views/TextCopy.h"

#include <QClipboard>
#include <QGuiApplication>

namespace brivane::client {

bool writeSystemClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text);
    return clipboard->text() == text;
}

CopyFeedback::CopyFeedback(QObject *parent) : QObject(parent)
{
    m_reset.setSingleShot(true);
    m_reset.setInterval(kShownMs);
    connect(&m_reset, &QTimer::timeout, this, [this] { setState(State::Idle); });
}

void CopyFeedback::copy(const ClipboardWriter &writer, const QString &text)
{
    const bool written = writer ? writer(text) : writeSystemClipboard(text);
    setState(written ? State::Copied : State::Failed);
    m_reset.start();
}

void CopyFeedback::setState(State state)
{
    // An unchanged state emits nothing. A repeat copy that stays Copied sends no signal, but it
    // still restarts the timer.
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT changed();
}

} // namespace brivane::client
