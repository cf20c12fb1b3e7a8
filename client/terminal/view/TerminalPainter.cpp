/*
 * Draws one terminal line at a time with a fixed-pitch font in four variants. paintLine works in
 * layers, each over the last: the default background, run backgrounds, search matches and the
 * selection, then text and decorations per style run, then the cursor. Text goes through
 * drawCells, which sends runs of one-cell characters out as a single QStaticText and places any
 * other character by itself. Prepared texts are cached per font variant. setFont recomputes the
 * cell metrics and empties those caches.
 */
#include "view/TerminalPainter.h"

#include "model/TerminalScreen.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace brivane::client {
namespace {

// Once a font's cache holds this many strings it is dropped whole, which bounds memory without
// tracking use.
constexpr qsizetype kTextCacheLimit = 4096;

// Characters every monospace font draws exactly one cell wide: ASCII and the Latin letters.
bool isGridSafe(QChar ch)
{
    // Control characters and 0x7f fall outside both ranges, so they are drawn cell by cell.
    const char16_t code = ch.unicode();
    return (code >= 0x20 && code < 0x7f) || (code >= 0xa0 && code < 0x250);
}

int fontIndexOf(const TerminalStyle &style)
{
    // The index matches the m_fonts layout set in setFont: 0 regular, 1 bold, 2 italic, 3 bold
    // italic.
    return (style.has(TerminalStyle::Bold) ? 1 : 0) + (style.has(TerminalStyle::Italic) ? 2 : 0);
}

} // namespace

TerminalPainter::TerminalPainter()
{
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(13);
    setFont(font);
}

void TerminalPainter::setFont(const QFont &font)
{
    QFont regular = font;
    // Fixed pitch and no kerning keep each character of a run drawn in one piece on its own cell
    // boundary.
    regular.setFixedPitch(true);
    regular.setKerning(false);
    regular.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    m_fonts[0] = regular;
    m_fonts[1] = regular;
    m_fonts[1].setBold(true);
    m_fonts[2] = regular;
    m_fonts[2].setItalic(true);
    m_fonts[3] = m_fonts[1];
    m_fonts[3].setItalic(true);
    const QFontMetricsF metrics(regular);
    // The cell is the advance of 'M', kept at least one pixel wide, and a line height rounded up
    // to whole pixels.
    m_cellWidth = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('M')));
    m_cellHeight = std::max(1, int(std::ceil(metrics.height())));
    m_ascent = metrics.ascent();
    // Cached texts were laid out with the old fonts and must be prepared again.
    for (auto &cache : m_textCache)
        cache.clear();
}

TerminalPainter::Colors TerminalPainter::colorsOf(const TerminalStyle &style, bool reverseVideo) const
{
    Colors colors {m_palette.resolve(style.foreground(), true), m_palette.resolve(style.background(), false)};
    // The style's Reverse attribute and screen-wide reverse video cancel out, so colours swap only
    // when exactly one of them is set.
    if (style.has(TerminalStyle::Reverse) != reverseVideo)
        std::swap(colors.foreground, colors.background);
    return colors;
}

const QStaticText &TerminalPainter::staticText(int fontIndex, const QString &text)
{
    QHash<QString, QStaticText> &cache = m_textCache[fontIndex];
    auto it = cache.find(text);
    if (it == cache.end()) {
        // The cache is emptied before the insert, so after 4096 entries it starts over with one.
        if (cache.size() >= kTextCacheLimit)
            cache.clear();
        QStaticText prepared(text);
        prepared.setTextFormat(Qt::PlainText);
        prepared.setPerformanceHint(QStaticText::AggressiveCaching);
        prepared.prepare(QTransform(), m_fonts[size_t(fontIndex)]);
        it = cache.insert(text, prepared);
    }
    return *it;
}

void TerminalPainter::drawText(QPainter &painter, QPointF at, int fontIndex, const QString &text,
                               const QColor &color)
{
    // The painter gets the same font the text was prepared with.
    painter.setFont(m_fonts[size_t(fontIndex)]);
    painter.setPen(color);
    painter.drawStaticText(at, staticText(fontIndex, text));
}

void TerminalPainter::drawCells(QPainter &painter, QPointF origin, const TerminalLineText &line, int from,
                                int to, int fontIndex, const QColor &color)
{
    // Runs of grid-safe characters go out in one piece; anything else is placed in its own cell.
    int runStart = -1;
    auto flush = [&](int end) {
        // The pending run [runStart, end) is drawn at runStart's column. A run of only spaces is
        // skipped because its background is already painted.
        if (runStart < 0)
            return;
        QString text = line.textOf(runStart, end);
        if (!text.trimmed().isEmpty())
            drawText(painter, origin + QPointF(runStart * m_cellWidth, 0), fontIndex, text, color);
        runStart = -1;
    };
    for (int cell = from; cell < to; ++cell) {
        // The second cell of a wide character has no text of its own; its glyph is drawn from the
        // first cell.
        if (line.isWideTail(cell))
            continue;
        const QStringView text = line.cellText(cell);
        if (text.size() == 1 && isGridSafe(text.front())) {
            if (runStart < 0)
                runStart = cell;
            continue;
        }
        flush(cell);
        if (text.trimmed().isEmpty())
            continue;
        const QString cellText = text.toString();
        // A wide glyph is centred over two cells: with 8-pixel cells and a 13-pixel glyph, the
        // offset is (16 - 13) / 2 = 1.5.
        const qreal width = m_cellWidth * (line.isWide(cell) ? 2 : 1);
        const QStaticText &prepared = staticText(fontIndex, cellText);
        // Centre a glyph that is narrower or wider than its cells.
        const qreal offset = (width - prepared.size().width()) / 2;
        painter.setFont(m_fonts[size_t(fontIndex)]);
        painter.setPen(color);
        painter.drawStaticText(origin + QPointF(cell * m_cellWidth + offset, 0), prepared);
    }
    flush(to);
}

void TerminalPainter::drawDecorations(QPainter &painter, QPointF origin, int from, int to,
                                      const TerminalStyle &style, const QColor &color)
{
    const qreal left = origin.x() + from * m_cellWidth;
    const qreal right = origin.x() + to * m_cellWidth;
    painter.setPen(QPen(color, 1));
    if (style.underline() != TerminalStyle::NoUnderline) {
        // The underline sits two pixels below the baseline but never past the cell's last row,
        // nudged half a pixel for the one-pixel pen. Ascent 10 and height 15 give y = top + 11.5.
        // A double underline adds a line two pixels higher.
        const qreal y = origin.y() + std::min<qreal>(m_ascent + 2, m_cellHeight - 1) - 0.5;
        painter.drawLine(QPointF(left, y), QPointF(right, y));
        if (style.underline() == TerminalStyle::DoubleUnderline)
            painter.drawLine(QPointF(left, y - 2), QPointF(right, y - 2));
    }
    if (style.has(TerminalStyle::Strike)) {
        const qreal y = origin.y() + m_ascent * 0.65;
        painter.drawLine(QPointF(left, y), QPointF(right, y));
    }
}

void TerminalPainter::paintLine(QPainter &painter, QPointF origin, int columns, const TerminalLineText &line,
                                const TerminalScreen &screen, const TerminalLineMarks &marks,
                                bool reverseVideo)
{
    // Cells past the column count are never drawn. The full width is cleared to the default
    // background, so a short line still erases the old content to its right.
    const int cells = std::min(line.cells(), columns);
    const qreal height = m_cellHeight;
    // Under reverse video the default background is the palette's foreground colour.
    const QColor defaultBackground = reverseVideo ? m_palette.foreground : m_palette.background;
    painter.fillRect(QRectF(origin.x(), origin.y(), columns * m_cellWidth, height), defaultBackground);

    // Backgrounds, one rectangle per run.
    for (const TerminalStyleRun &run : line.runs) {
        const int end = std::min(run.start + run.length, cells);
        if (run.start >= end)
            continue;
        const Colors colors = colorsOf(screen.style(run.style), reverseVideo);
        // A run whose background equals the default needs no fill of its own.
        if (colors.background != defaultBackground)
            painter.fillRect(QRectF(origin.x() + run.start * m_cellWidth, origin.y(),
                                    (end - run.start) * m_cellWidth, height),
                             colors.background);
    }
    // Matches paint over run backgrounds. The one at index currentMatch gets its own colour.
    for (size_t i = 0; i < marks.matches.size(); ++i) {
        const auto [from, to] = marks.matches[i];
        painter.fillRect(
            QRectF(origin.x() + from * m_cellWidth, origin.y(), (to - from) * m_cellWidth, height),
            int(i) == marks.currentMatch ? m_palette.searchCurrent : m_palette.searchMatch);
    }
    // An empty or reversed selection range counts as no selection.
    const bool selected = marks.selectionEnd > marks.selectionStart;
    if (selected)
        painter.fillRect(QRectF(origin.x() + marks.selectionStart * m_cellWidth, origin.y(),
                                (marks.selectionEnd - marks.selectionStart) * m_cellWidth, height),
                         m_palette.selection);

    // Text, one call per run (split where the selection changes the text colour).
    for (const TerminalStyleRun &run : line.runs) {
        const int runEnd = std::min(run.start + run.length, cells);
        if (run.start >= runEnd)
            continue;
        const TerminalStyle &style = screen.style(run.style);
        const Colors colors = colorsOf(style, reverseVideo);
        const int fontIndex = fontIndexOf(style);
        // Cuts split a run into the parts before, inside and after the selection. Run 5–15 with
        // selection 8–12 gives {5, 8, 12, 15}. Selection 20–30 clamps to {5, 15, 15, 15}, which
        // draws the whole run as piece 0. Without a selection or a selection text colour, pieces 1
        // and 2 stay empty.
        int cuts[4] = {run.start, runEnd, runEnd, runEnd};
        if (selected && m_palette.selectionText.isValid()) {
            cuts[1] = std::clamp(marks.selectionStart, int(run.start), runEnd);
            cuts[2] = std::clamp(marks.selectionEnd, cuts[1], runEnd);
        }
        for (int piece = 0; piece < 3; ++piece) {
            if (cuts[piece] >= cuts[piece + 1])
                continue;
            const QColor &color =
                piece == 1 && cuts[1] < cuts[2] && selected && m_palette.selectionText.isValid()
                ? m_palette.selectionText
                : colors.foreground;
            drawCells(painter, origin, line, cuts[piece], cuts[piece + 1], fontIndex, color);
            // Decorations follow each piece in that piece's colour, so an underline under selected
            // text takes the selection text colour.
            if (style.underline() != TerminalStyle::NoUnderline || style.has(TerminalStyle::Strike))
                drawDecorations(painter, origin, cuts[piece], cuts[piece + 1], style, color);
        }
    }

    // The cursor is on another line, or outside the grid, when its column is negative or at least
    // the column count.
    if (marks.cursorColumn < 0 || marks.cursorColumn >= columns)
        return;
    const int column = marks.cursorColumn;
    // The cursor covers two cells over a wide character. Past the line's cells it is always one
    // cell wide.
    const bool wide = column < cells && line.isWide(column);
    const QRectF cell(origin.x() + column * m_cellWidth, origin.y(), m_cellWidth * (wide ? 2 : 1), height);
    switch (marks.cursor) {
    case TerminalLineMarks::Cursor::Block: {
        painter.fillRect(cell, m_palette.cursor);
        if (column < cells) {
            // A block cursor repaints its character in cursorText using the font of the run that
            // holds the column; if no run does, the regular font is used.
            int fontIndex = 0;
            for (const TerminalStyleRun &run : line.runs)
                if (column >= run.start && column < run.start + run.length)
                    fontIndex = fontIndexOf(screen.style(run.style));
            drawCells(painter, origin, line, column, column + 1, fontIndex, m_palette.cursorText);
        }
        break;
    }
    case TerminalLineMarks::Cursor::HollowBlock:
        painter.setPen(QPen(m_palette.cursor, 1));
        // Insetting by half a pixel keeps the one-pixel outline inside the cell.
        painter.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
        break;
    case TerminalLineMarks::Cursor::Underline:
        // The underline cursor is two pixels high at the cell's bottom; the bar cursor is two
        // pixels wide at its left edge.
        painter.fillRect(QRectF(cell.left(), cell.bottom() - 2, cell.width(), 2), m_palette.cursor);
        break;
    case TerminalLineMarks::Cursor::Bar:
        painter.fillRect(QRectF(cell.left(), cell.top(), 2, cell.height()), m_palette.cursor);
        break;
    }
}

} // namespace brivane::client
