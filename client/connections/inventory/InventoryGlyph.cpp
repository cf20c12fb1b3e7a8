/*
 * Draws the inventory's line icons. drawingOf builds each glyph as a stroked path on a 24-unit
 * grid, plus an optional filled path handed back through an out-parameter. paintInventoryGlyph
 * maps that grid onto the target square, rotates it about the centre and picks a pen width that
 * stays readable at any size. Painter state is saved before the drawing and restored after it.
 */
#include "inventory/InventoryGlyph.h"

#include "widgets/Glyph.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <initializer_list>

namespace brivane::client {

namespace {

// The open box that the import and export arrows point into or out of.
void tray(QPainterPath &p)
{
    addPolyline(p, {{4, 14}, {4, 19}, {20, 19}, {20, 14}});
}

// shift moves the body and pins up or down, but the cable always ends at y 20, so a negative shift
// lengthens it.
void plug(QPainterPath &p, qreal shift)
{
    // The body of a plug with two pins, its cable leaving downwards.
    p.addRoundedRect(QRectF(7.5, 8 + shift, 9, 6), 1.5, 1.5);
    addLine(p, {10, 8 + shift}, {10, 4.5 + shift});
    addLine(p, {14, 8 + shift}, {14, 4.5 + shift});
    addLine(p, {12, 14 + shift}, {12, 20});
}

// Returns the outline to stroke; parts that must be filled solid go into fill, which only Tag
// uses.
QPainterPath drawingOf(InventoryGlyph glyph, QPainterPath &fill)
{
    QPainterPath p;
    switch (glyph) {
    case InventoryGlyph::Plus:
        addLine(p, {12, 5}, {12, 19});
        addLine(p, {5, 12}, {19, 12});
        break;
    case InventoryGlyph::ImportFile:
        tray(p);
        addLine(p, {12, 4}, {12, 14.5});
        addPolyline(p, {{8, 10.5}, {12, 14.5}, {16, 10.5}});
        break;
    case InventoryGlyph::ExportFile:
        tray(p);
        addLine(p, {12, 14.5}, {12, 4});
        addPolyline(p, {{8, 8}, {12, 4}, {16, 8}});
        break;
    case InventoryGlyph::SshConfig:
        p.addRoundedRect(QRectF(4, 4, 16, 16), 2.5, 2.5);
        addPolyline(p, {{8, 9.5}, {10.5, 12}, {8, 14.5}});
        addLine(p, {12.5, 15}, {16, 15});
        break;
    case InventoryGlyph::Refresh:
        // The arc starts at 60 degrees and sweeps 290 counter-clockwise, leaving a 70-degree gap
        // near the top right where the arrowhead sits.
        p.arcMoveTo(QRectF(5, 5, 14, 14), 60);
        p.arcTo(QRectF(5, 5, 14, 14), 60, 290);
        addPolyline(p, {{15.2, 3.6}, {15.6, 6.7}, {12.6, 7.6}});
        break;
    case InventoryGlyph::Edit:
        addPolyline(p, {{5, 19}, {5.5, 15.5}, {15.5, 5.5}, {18.5, 8.5}, {8.5, 18.5}, {5, 19}});
        addLine(p, {13.5, 7.5}, {16.5, 10.5});
        break;
    case InventoryGlyph::Trash:
        addLine(p, {4.5, 7}, {19.5, 7});
        addPolyline(p, {{9.5, 7}, {9.5, 4.5}, {14.5, 4.5}, {14.5, 7}});
        addPolyline(p, {{6.5, 7}, {7.5, 19.5}, {16.5, 19.5}, {17.5, 7}});
        addLine(p, {10.5, 10.5}, {10.5, 16});
        addLine(p, {13.5, 10.5}, {13.5, 16});
        break;
    case InventoryGlyph::Eye:
    case InventoryGlyph::EyeOff:
        p.moveTo(3, 12);
        p.cubicTo(6, 6.5, 18, 6.5, 21, 12);
        p.cubicTo(18, 17.5, 6, 17.5, 3, 12);
        p.addEllipse(QPointF(12, 12), 2.6, 2.6);
        // Both eye glyphs share the outline and pupil; the slash is the only difference.
        if (glyph == InventoryGlyph::EyeOff)
            addLine(p, {5, 4.5}, {19, 19.5});
        break;
    case InventoryGlyph::Tag:
        addPolyline(p, {{4, 5.5}, {4, 11.5}, {12.5, 20}, {20, 12.5}, {11.5, 4}, {5.5, 4}, {4, 5.5}});
        fill.addEllipse(QPointF(8.3, 8.3), 1.3, 1.3);
        break;
    case InventoryGlyph::Connect:
        plug(p, 0);
        break;
    case InventoryGlyph::Disconnect:
        plug(p, -1.5);
        addLine(p, {4, 20}, {20, 4});
        break;
    case InventoryGlyph::Check:
        addPolyline(p, {{5, 12.5}, {10, 17.5}, {19, 7}});
        break;
    case InventoryGlyph::Close:
        addLine(p, {6.5, 6.5}, {17.5, 17.5});
        addLine(p, {17.5, 6.5}, {6.5, 17.5});
        break;
    }
    return p;
}

} // namespace

void paintInventoryGlyph(QPainter &painter, InventoryGlyph glyph, const QRectF &square, const QColor &color,
                         qreal degrees)
{
    QPainterPath fill;
    const QPainterPath stroke = drawingOf(glyph, fill);
    // The grid is 24 units wide, so a 48 px square gives scale 2; using the smaller side keeps a
    // non-square rect from stretching the icon.
    const qreal scale = std::min(square.width(), square.height()) / 24.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Order matters: move to the centre, rotate, scale, then shift the grid's centre (12,12) to
    // the origin, so the rotation turns about the square's centre.
    painter.translate(square.center());
    painter.rotate(degrees);
    painter.scale(scale, scale);
    painter.translate(-12, -12);
    // The width is in grid units and gets scaled with the drawing. At scale 1 it is 1.6 px. At
    // scale 2 the 0.8 units are raised to 1.2, giving 2.4 px. At scale 0.5 the 3.2 units are cut
    // to 2.2, giving 1.1 px.
    const qreal width = std::clamp(1.6 / scale, 1.2, 2.2);
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(stroke);
    // Filled parts get the same colour and no outline.
    if (!fill.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(fill);
    }
    painter.restore();
}

} // namespace brivane::client
