/*
 * Shared behaviour of the workbench's flat buttons, with paintBox provided for their own paint
 * code to draw the background.
 */
#include "widgets/FlatButton.h"

#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>

namespace brivane::client {

FlatButton::FlatButton(const WorkbenchLook &look, QWidget *parent) : QAbstractButton(parent), m_look(look)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A look change can alter both size and colours, so the layout is asked to re-read the size
    // hint as well as repaint.
    connect(&look, &WorkbenchLook::changed, this, [this] {
        updateGeometry();
        update();
    });
}

bool FlatButton::event(QEvent *event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QAbstractButton::event(event);
}

void FlatButton::focusInEvent(QFocusEvent *event)
{
    // Focus from a mouse click or from code leaves the ring off.
    m_focusRing = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void FlatButton::paintBox(QPainter &painter, const QColor &fill, qreal radius) const
{
    // Inset by half a pixel so that a one-pixel pen falls on whole pixels inside the widget
    // instead of being clipped at its edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(hasFocus() && m_focusRing ? QPen(m_look.colors().accent.color, 1) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
}

} // namespace brivane::client
