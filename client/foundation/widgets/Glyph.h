#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

#include <initializer_list>

class QPainter;
class QPainterPath;

namespace brivane::client {

// The workbench's line icons, drawn on a 24-unit grid and scaled to any square.
enum class Glyph {
    SidebarCollapse, // panel with an arrow pointing left
    SidebarExpand, // panel with an arrow pointing right
    Plus,
    Sparkles,
    User,
    ChevronDown,
    Server,
    Folder,
    Transfer,
    Settings,
    Terminal,
    SplitStacked, // two panes, one above the other
    SplitSideBySide, // two panes side by side
    Close,
    Files,
    ExternalLink,
    SignOut,
};

void paintGlyph(QPainter &painter, Glyph glyph, const QRectF &square, const QColor &color);

// Steps for drawing glyphs of one's own on the same 24-unit square: a segment, and a run of segments.
void addLine(QPainterPath &path, QPointF from, QPointF to);
void addPolyline(QPainterPath &path, std::initializer_list<QPointF> points);

// The glyph as an icon of one colour, for widgets that take a QIcon.
QIcon glyphIcon(Glyph glyph, const QColor &color, int size = 16, qreal devicePixelRatio = 2.0);

} // namespace brivane::client
