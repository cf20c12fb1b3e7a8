/*
 * Draws the refresh button as an open circular arrow on a rounded box, and turns it while a load
 * runs. A looping QVariantAnimation from 0 to 360 degrees requests a repaint on each step.
 * paintEvent rotates the drawing by the animation's current value only while it is running.
 */
#include "panel/RefreshButton.h"

#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QPainter>
#include <QPainterPath>

namespace brivane::client {

RefreshButton::RefreshButton(const WorkbenchLook &look, QWidget *parent) : FlatButton(look, parent)
{
    m_spin.setStartValue(0.0);
    m_spin.setEndValue(360.0);
    // One turn takes 900 ms, and a loop count of -1 repeats it until setSpinning(false) stops it.
    m_spin.setDuration(900);
    m_spin.setLoopCount(-1);
    connect(&m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void RefreshButton::setSpinning(bool spinning)
{
    // The early return keeps a repeated true from restarting the turn at 0 degrees.
    if (spinning == this->spinning())
        return;
    if (spinning)
        m_spin.start();
    else
        m_spin.stop();
    update();
}

void RefreshButton::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = m_look.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool hovered = isEnabled() && underMouse();
    paintBox(painter,
             isDown()      ? colors.bgTertiary.color
                 : hovered ? colors.bgHover.color
                           : QColor(Qt::transparent),
             6);

    // The ink is dim only when the button is disabled and not spinning. render disables the button
    // during a load, so the turning arrow keeps its normal ink.
    const QColor ink = !isEnabled() && !spinning() ? colors.textDim.color
        : hovered                                  ? colors.text.color
                                                   : colors.textSecondary.color;
    const qreal side = 14;
    // Moving the origin to the centre makes the rotation turn the arrow in place.
    painter.translate(width() / 2.0, height() / 2.0);
    if (spinning())
        painter.rotate(m_spin.currentValue().toDouble());
    const QRectF circle(-side / 2, -side / 2, side, side);
    QPainterPath arc;
    // Qt measures arc angles counter-clockwise from three o'clock, so the arc runs from 60°
    // through 280° to 340°, leaving an 80° gap for the arrow head.
    arc.arcMoveTo(circle, 60);
    arc.arcTo(circle, 60, 280);
    painter.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(arc);
    // The arrow head where the arc ends.
    const QPointF tip = arc.currentPosition();
    QPainterPath head;
    head.moveTo(tip + QPointF(-4.2, -1.4));
    head.lineTo(tip);
    head.lineTo(tip + QPointF(-0.6, -4.4));
    painter.drawPath(head);
}

} // namespace brivane::client
