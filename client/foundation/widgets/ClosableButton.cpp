/*
 * Splits a button's clicks between its body and a close mark whose position subclasses supply
 * through closeMarkRect(). A left press on the mark is consumed and remembered. The matching
 * release emits closeRequested() only if the pointer is still on the mark, and it never reaches
 * QAbstractButton, so the button itself is not clicked. Hover and move events keep m_onMark
 * current for painting.
 */
#include "widgets/ClosableButton.h"

#include <QEvent>
#include <QMouseEvent>

namespace brivane::client {

ClosableButton::ClosableButton(QWidget *parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
}

void ClosableButton::mousePressEvent(QMouseEvent *event)
{
    const QRect mark = closeMarkRect();
    if (event->button() == Qt::LeftButton && !mark.isEmpty() && mark.contains(event->position().toPoint())) {
        m_pressedOnMark = true;
        event->accept();
        return;
    }
    m_pressedOnMark = false;
    QAbstractButton::mousePressEvent(event);
}

void ClosableButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressedOnMark && event->button() == Qt::LeftButton) {
        m_pressedOnMark = false;
        event->accept();
        // Releasing off the mark cancels the close, just as releasing off a button cancels a
        // click.
        if (closeMarkRect().contains(event->position().toPoint()))
            Q_EMIT closeRequested();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void ClosableButton::mouseMoveEvent(QMouseEvent *event)
{
    trackPointer(event->position().toPoint());
    QAbstractButton::mouseMoveEvent(event);
}

bool ClosableButton::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        trackPointer(static_cast<QHoverEvent *>(event)->position().toPoint());
        update();
        break;
    case QEvent::HoverLeave:
        m_onMark = false;
        update();
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

void ClosableButton::trackPointer(QPoint position)
{
    // Repaints only when the pointer crosses the edge of the mark.
    const bool onMark = closeMarkRect().contains(position);
    if (onMark != m_onMark) {
        m_onMark = onMark;
        update();
    }
}

} // namespace brivane::client
