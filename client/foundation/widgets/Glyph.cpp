/*
 * Describes each Glyph as vector paths on a 24-unit grid and paints them into any square.
 * drawingOf builds a Drawing of stroke and fill paths from small shape helpers. paintGlyph scales
 * that grid into the target rectangle, strokes the outline with round caps, then fills any solid
 * parts in the same colour. glyphIcon runs paintGlyph into a transparent pixmap and wraps it in a
 * QIcon. addLine and addPolyline are public, so callers can build their own shapes on the same
 * grid.
 */
#include "widgets/Glyph.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace brivane::client {

namespace {

// A rounded rectangle with equal corner radii, returned as a separate path so a glyph can addPath
// it.
QPainterPath roundedBox(qreal x, qreal y, qreal w, qreal h, qreal r)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

// The polyline is left open, so paintGlyph's round caps finish both of its ends.
QPainterPath polyline(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    addPolyline(path, points);
    return path;
}

QPainterPath star(QPointF centre, qreal radius)
{
    // Four points joined by inward curves.
    const qreal pinch = radius * 0.16;
    // Control points sit pinch units off the centre on the diagonals and pull each edge inward.
    // For radius 7.5 the pinch is 1.2, so the curve from the top tip to the right tip bends toward
    // centre + (1.2, -1.2).
    QPainterPath path;
    path.moveTo(centre + QPointF(0, -radius));
    path.quadTo(centre + QPointF(pinch, -pinch), centre + QPointF(radius, 0));
    path.quadTo(centre + QPointF(pinch, pinch), centre + QPointF(0, radius));
    path.quadTo(centre + QPointF(-pinch, pinch), centre + QPointF(-radius, 0));
    path.quadTo(centre + QPointF(-pinch, -pinch), centre + QPointF(0, -radius));
    path.closeSubpath();
    return path;
}

QPainterPath gear()
{
    constexpr int teeth = 8;
    constexpr qreal outer = 9.2;
    constexpr qreal inner = 7.0;
    const QPointF centre(12, 12);
    QPainterPath path;
    // There are thirty-two vertices, four per tooth, 11.25 degrees apart and shifted back half a
    // step. i = 0 and 1 land at -5.625 and +5.625 degrees, so the first tooth top is centred on 0
    // degrees and the later ones on every 45 degrees.
    for (int i = 0; i < teeth * 4; ++i) {
        // Each tooth: rise, top, fall, valley, a quarter of its angle each.
        const qreal angle = (i - 0.5) * M_PI * 2 / (teeth * 4);
        // Positions 0 and 1 of each group of four lie on the outer radius 9.2 and positions 2 and
        // 3 on the inner 7.0, giving a flat tooth top and a flat valley floor.
        const qreal radius = (i % 4 == 0 || i % 4 == 1) ? outer : inner;
        const QPointF point = centre + QPointF(std::cos(angle) * radius, std::sin(angle) * radius);
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    // The hub circle of radius 3 is a separate subpath, stroked as a ring inside the teeth.
    path.addEllipse(centre, 3, 3);
    return path;
}

// stroke holds outlines drawn with the pen and fill holds solid shapes painted without one;
// paintGlyph skips fill while it is empty.
struct Drawing
{
    QPainterPath stroke;
    QPainterPath fill;
};

// Builds the glyph's paths in grid units. p aliases d.stroke, so every case writes outlines unless
// it names d.fill, which only Server does, for its two status dots.
Drawing drawingOf(Glyph glyph)
{
    Drawing d;
    QPainterPath &p = d.stroke;
    switch (glyph) {
    case Glyph::SidebarCollapse:
    case Glyph::SidebarExpand: {
        p.addPath(roundedBox(3, 4, 18, 16, 2.5));
        // addLine starts a new subpath with moveTo, so the divider is not joined to the box
        // outline.
        addLine(p, {9, 4}, {9, 20});
        if (glyph == Glyph::SidebarCollapse)
            p.addPath(polyline({{16, 9}, {13, 12}, {16, 15}}));
        else
            p.addPath(polyline({{13, 9}, {16, 12}, {13, 15}}));
        break;
    }
    case Glyph::Plus:
        addLine(p, {12, 5}, {12, 19});
        addLine(p, {5, 12}, {19, 12});
        break;
    case Glyph::Sparkles:
        p.addPath(star({10.5, 13}, 7.5));
        p.addPath(star({18.5, 5.5}, 3));
        break;
    case Glyph::User:
        p.addEllipse(QPointF(12, 8.5), 4, 4);
        // moveTo starts the shoulders as a new open subpath after the head circle. Both curves
        // leave (12, 14.5) horizontally, so they join smoothly.
        p.moveTo(4.5, 20.5);
        p.cubicTo(5.5, 16, 8.5, 14.5, 12, 14.5);
        p.cubicTo(15.5, 14.5, 18.5, 16, 19.5, 20.5);
        break;
    case Glyph::ChevronDown:
        p.addPath(polyline({{7, 10}, {12, 15}, {17, 10}}));
        break;
    case Glyph::Server:
        p.addPath(roundedBox(3.5, 4, 17, 7, 2));
        p.addPath(roundedBox(3.5, 13, 17, 7, 2));
        d.fill.addEllipse(QPointF(7.5, 7.5), 1.1, 1.1);
        d.fill.addEllipse(QPointF(7.5, 16.5), 1.1, 1.1);
        addLine(p, {11, 7.5}, {16.5, 7.5});
        addLine(p, {11, 16.5}, {16.5, 16.5});
        break;
    case Glyph::Folder:
        p.moveTo(3, 7);
        // Each cubic whose control points sit 1.1 units in from a corner approximates a quarter
        // circle of radius 2. closeSubpath returns to (3, 7) to finish the left edge.
        p.cubicTo(3, 5.9, 3.9, 5, 5, 5);
        p.lineTo(9.5, 5);
        p.lineTo(11.5, 7.5);
        p.lineTo(19, 7.5);
        p.cubicTo(20.1, 7.5, 21, 8.4, 21, 9.5);
        p.lineTo(21, 17);
        p.cubicTo(21, 18.1, 20.1, 19, 19, 19);
        p.lineTo(5, 19);
        p.cubicTo(3.9, 19, 3, 18.1, 3, 17);
        p.closeSubpath();
        break;
    case Glyph::Transfer:
        addLine(p, {4, 8}, {19, 8});
        p.addPath(polyline({{15.5, 4.5}, {19, 8}, {15.5, 11.5}}));
        addLine(p, {20, 16}, {5, 16});
        p.addPath(polyline({{8.5, 12.5}, {5, 16}, {8.5, 19.5}}));
        break;
    case Glyph::Settings:
        p.addPath(gear());
        break;
    case Glyph::Terminal:
        p.addPath(roundedBox(3, 4.5, 18, 15, 2.5));
        p.addPath(polyline({{7, 9.5}, {10, 12}, {7, 14.5}}));
        addLine(p, {12, 15}, {16.5, 15});
        break;
    case Glyph::SplitStacked:
    case Glyph::SplitSideBySide:
        p.addPath(roundedBox(3.5, 4, 17, 16, 2.5));
        if (glyph == Glyph::SplitStacked)
            addLine(p, {3.5, 12}, {20.5, 12});
        else
            addLine(p, {12, 4}, {12, 20});
        break;
    case Glyph::Close:
        addLine(p, {7, 7}, {17, 17});
        addLine(p, {17, 7}, {7, 17});
        break;
    case Glyph::Files:
        p.moveTo(8, 3.5);
        p.lineTo(14.5, 3.5);
        p.lineTo(19, 8);
        p.lineTo(19, 17.5);
        p.lineTo(8, 17.5);
        p.closeSubpath();
        // The folded corner is an open polyline laid over the page outline. The second polyline is
        // the sheet behind, drawn only along its left and bottom edges.
        p.addPath(polyline({{14.5, 3.5}, {14.5, 8}, {19, 8}}));
        p.addPath(polyline({{5, 7}, {5, 20.5}, {15.5, 20.5}}));
        break;
    case Glyph::ExternalLink:
        p.addPath(polyline({{18, 13.5}, {18, 19}, {5, 19}, {5, 6}, {10.5, 6}}));
        p.addPath(polyline({{14, 4}, {20, 4}, {20, 10}}));
        addLine(p, {20, 4}, {11, 13});
        break;
    case Glyph::SignOut:
        p.addPath(polyline({{10, 4}, {5, 4}, {5, 20}, {10, 20}}));
        addLine(p, {9.5, 12}, {20, 12});
        p.addPath(polyline({{16, 8}, {20, 12}, {16, 16}}));
        break;
    }
    return d;
}

} // namespace

// Adds a lone segment as its own subpath and leaves the path's current point at to.
void addLine(QPainterPath &path, QPointF from, QPointF to)
{
    path.moveTo(from);
    path.lineTo(to);
}

// The first point starts a new subpath and each later point extends it. An empty list adds
// nothing, and a single point only moves the current point.
void addPolyline(QPainterPath &path, std::initializer_list<QPointF> points)
{
    bool first = true;
    for (const QPointF &point : points) {
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
}

void paintGlyph(QPainter &painter, Glyph glyph, const QRectF &square, const QColor &color)
{
    const Drawing drawing = drawingOf(glyph);
    // scale maps 24 grid units onto the shorter side: a 16-px square gives 0.667 and a 32-px
    // square gives 1.333.
    const qreal scale = std::min(square.width(), square.height()) / 24.0;
    // save and restore keep the hint, transform, pen and brush set here out of the caller's
    // painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Centring the grid on the rectangle's centre keeps the glyph centred along the longer side of
    // a non-square rectangle.
    painter.translate(square.center() - QPointF(12 * scale, 12 * scale));
    painter.scale(scale, scale);
    // Strokes stay near 1.6 px on screen whatever the size.
    const qreal width = std::clamp(1.6 / scale, 1.2, 2.2);
    // The pen width is in grid units, so 1.6/scale gives about 1.6 px, within the clamp. At 16 px
    // the 2.4 becomes 2.2 (about 1.47 px), and at 48 px the 0.8 becomes 1.2 (2.4 px).
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(drawing.stroke);
    // The fill pass drops the pen so solid parts keep their exact size.
    if (!drawing.fill.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(drawing.fill);
    }
    painter.restore();
}

QIcon glyphIcon(Glyph glyph, const QColor &color, int size, qreal devicePixelRatio)
{
    // The pixmap holds physical pixels: size 16 at ratio 2.0 gives 32 by 32. setDevicePixelRatio
    // lets painting use the logical 16-unit square.
    const int pixels = int(std::lround(size * devicePixelRatio));
    QPixmap pixmap(pixels, pixels);
    // A new QPixmap's contents are uninitialised, so it is cleared to transparent before drawing.
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&pixmap);
    paintGlyph(painter, glyph, QRectF(0, 0, size, size), color);
    // Ending the painter before building the icon finishes all drawing on the pixmap first.
    painter.end();
    return QIcon(pixmap);
}

} // namespace brivane::client
