/*
 * Paints a filled disc in the soft accent colour with a tick stroked across it in the full accent
 * colour, and repaints whenever the theme store reports a change. It ignores mouse events, so
 * clicks reach whatever lies beneath it.
 */
#include "views/CheckMark.h"

#include "theme/ThemeStore.h"

#include <QPainter>
#include <QPainterPath>

namespace brivane::client {

CheckMark::CheckMark(const ThemeStore &themes, QWidget *parent)
    : QWidget(parent)
    , m_themes(themes)
{
    setFixedSize(SIZE, SIZE);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // qOverload picks the no-argument update() slot, since QWidget::update is overloaded.
    connect(&themes, &ThemeStore::changed, this, qOverload<>(&QWidget::update));
}

void CheckMark::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = m_themes.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // Insetting by half a pixel keeps the antialiased edge of the disc inside the widget's bounds.
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.accentSoft.color);
    painter.drawEllipse(circle);

    QPainterPath tick;
    // The tick's three points are fractions of the circle, so it scales with SIZE. At 18 the
    // circle is 17 pixels across from 0.5, so the corner point lands near (8.0, 11.9).
    tick.moveTo(circle.left() + circle.width() * 0.28, circle.top() + circle.height() * 0.52);
    tick.lineTo(circle.left() + circle.width() * 0.44, circle.top() + circle.height() * 0.67);
    tick.lineTo(circle.left() + circle.width() * 0.73, circle.top() + circle.height() * 0.36);
    painter.setPen(QPen(colors.accent.color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
}

} // namespace brivane::client
