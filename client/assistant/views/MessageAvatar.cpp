/*
 * Paints a fixed 26-pixel circle in the fill colour with the glyph drawn in the ink colour inside
 * it.
 */
#include "views/MessageAvatar.h"

#include <QPainter>

namespace brivane::client {

MessageAvatar::MessageAvatar(Glyph glyph, const QColor &fill, const QColor &ink, QWidget *parent)
    : QWidget(parent), m_glyph(glyph), m_fill(fill), m_ink(ink)
{
    setFixedSize(26, 26);
}

void MessageAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawEllipse(QRectF(rect()));
    // The 6-pixel inset leaves a 14 by 14 square for the glyph.
    paintGlyph(painter, m_glyph, QRectF(rect()).adjusted(6, 6, -6, -6), m_ink);
}

} // namespace brivane::client
