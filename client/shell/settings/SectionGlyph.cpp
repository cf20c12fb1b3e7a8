/*
 * Draws the section icons as vector paths in a 24-unit box, scaled and centred into the target
 * square. Each shape function returns an outline path for stroking and may add filled dots to a
 * second path passed by reference. The terminal section uses the shared glyph painter instead.
 */
#include "settings/SectionGlyph.h"

#include "widgets/Glyph.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace brivane::client {
namespace {

// The outer circle, a narrower ellipse for the meridian, and the equator line.
QPainterPath globe()
{
    QPainterPath path;
    path.addEllipse(QPointF(12, 12), 8.5, 8.5);
    path.addEllipse(QPointF(12, 12), 3.8, 8.5);
    addLine(path, {3.5, 12}, {20.5, 12});
    return path;
}

// The palette outline is returned for stroking; the three paint dabs go into dots so they are
// filled.
QPainterPath palette(QPainterPath &dots)
{
    QPainterPath path;
    path.moveTo(12, 3.5);
    path.cubicTo(16.9, 3.5, 20.5, 7, 20.5, 11.2);
    path.cubicTo(20.5, 14, 18.4, 15.2, 16.3, 15.2);
    path.lineTo(14.6, 15.2);
    path.cubicTo(13.4, 15.2, 12.8, 16.4, 13.5, 17.4);
    path.cubicTo(14.3, 18.6, 13.6, 20.5, 12, 20.5);
    path.cubicTo(7.3, 20.5, 3.5, 16.7, 3.5, 12);
    path.cubicTo(3.5, 7.3, 7.3, 3.5, 12, 3.5);
    path.closeSubpath();
    dots.addEllipse(QPointF(8, 11), 1.3, 1.3);
    dots.addEllipse(QPointF(10.5, 7.5), 1.3, 1.3);
    dots.addEllipse(QPointF(15, 8), 1.3, 1.3);
    return path;
}

QPainterPath shield()
{
    QPainterPath path;
    path.moveTo(12, 3.5);
    path.lineTo(19, 6.2);
    path.lineTo(19, 11.5);
    path.cubicTo(19, 15.8, 16, 19, 12, 20.5);
    path.cubicTo(8, 19, 5, 15.8, 5, 11.5);
    path.lineTo(5, 6.2);
    path.closeSubpath();
    // A check mark inside the shield outline, drawn as part of the same stroked path.
    addPolyline(path, {{9, 12}, {11.2, 14.2}, {15.2, 10}});
    return path;
}

// The circle and the stem are stroked, and the dot above the stem is filled.
QPainterPath info(QPainterPath &dots)
{
    QPainterPath path;
    path.addEllipse(QPointF(12, 12), 8.5, 8.5);
    addLine(path, {12, 11}, {12, 16.5});
    dots.addEllipse(QPointF(12, 7.8), 1.1, 1.1);
    return path;
}

} // namespace

void paintSectionGlyph(QPainter &painter, SettingsSection section, const QRectF &square, const QColor &color)
{
    // Terminal returns here, so the Terminal case in the switch below is never reached; it shares
    // the info case only to keep the switch complete.
    if (section == SettingsSection::Terminal) {
        paintGlyph(painter, Glyph::Terminal, square, color);
        return;
    }
    QPainterPath dots;
    QPainterPath stroke;
    switch (section) {
    case SettingsSection::General:
        stroke = globe();
        break;
    case SettingsSection::Appearance:
        stroke = palette(dots);
        break;
    case SettingsSection::Security:
        stroke = shield();
        break;
    case SettingsSection::About:
    case SettingsSection::Terminal:
        stroke = info(dots);
        break;
    }
    // Uses the smaller side, so a non-square target keeps the icon unstretched. A 16×16 square
    // gives 16/24 ≈ 0.667.
    const qreal scale = std::min(square.width(), square.height()) / 24.0;
    // save and restore give the caller back its transform, pen, brush and render hints.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Puts the box's centre (12, 12), after scaling, on the square's centre.
    painter.translate(square.center() - QPointF(12 * scale, 12 * scale));
    painter.scale(scale, scale);
    // The width is in path units. At scale 0.667, 1.6/scale = 2.4 is clamped to 2.2, which draws
    // about 1.47 px; at scale 1 the pen is 1.6.
    painter.setPen(
        QPen(color, std::clamp(1.6 / scale, 1.2, 2.2), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(stroke);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(dots);
    painter.restore();
}

} // namespace brivane::client
