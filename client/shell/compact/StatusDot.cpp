/*
 * Paints a filled circle, optionally ringed by a fading halo of the same colour.
 */
#include "compact/StatusDot.h"

#include <QPainter>

namespace brivane::client {

namespace {

constexpr int GLOW_MARGIN = 4;

} // namespace

StatusDot::StatusDot(int diameter, bool glow, QWidget *parent)
    : QWidget(parent), m_diameter(diameter), m_glow(glow)
{
    // The glow needs 4 pixels on each side: a 7-pixel dot with glow takes 15×15, without it 7×7.
    const int side = diameter + (glow ? 2 * GLOW_MARGIN : 0);
    setFixedSize(side, side);
    // Clicks pass through to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StatusDot::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void StatusDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre = QRectF(rect()).center();
    if (m_glow) {
        // Rings go outermost first with rising alpha, 0.10 at ring 4 up to 0.25 at ring 1, so the
        // overlaps thicken towards the dot.
        for (int ring = GLOW_MARGIN; ring > 0; --ring) {
            QColor halo = m_color;
            halo.setAlphaF(0.10 + 0.05 * (GLOW_MARGIN - ring));
            painter.setBrush(halo);
            const qreal radius = m_diameter / 2.0 + ring;
            painter.drawEllipse(centre, radius, radius);
        }
    }
    painter.setBrush(m_color);
    painter.drawEllipse(centre, m_diameter / 2.0, m_diameter / 2.0);
}

} // namespace brivane::client
