#pragma once

#include "model/TerminalLine.h"
#include "view/TerminalPalette.h"

#include <QFont>
#include <QHash>
#include <QStaticText>

#include <array>
#include <vector>

class QPainter;

namespace brivane::client {

class TerminalScreen;

// What is drawn over one line besides its cells.
struct TerminalLineMarks
{
    int selectionStart = 0; // selected cells [selectionStart, selectionEnd)
    int selectionEnd = 0;
    std::vector<std::pair<int, int>> matches; // search matches as cell ranges
    int currentMatch = -1; // index into matches of the current one
    int cursorColumn = -1; // -1: no cursor on this line
    enum class Cursor { Block, HollowBlock, Underline, Bar } cursor = Cursor::Block;
};

// Paints terminal lines on the cell grid. Runs of cells in one style are drawn with one text call each,
// from laid-out text cached per style and content; characters the grid font cannot be trusted to draw
// one cell wide (wide characters, symbols from fall-back fonts) are placed cell by cell.
class TerminalPainter
{
public:
    TerminalPainter();

    void setFont(const QFont &font);
    const QFont &font() const { return m_fonts[0]; }
    void setPalette(const TerminalPalette &palette) { m_palette = palette; }
    const TerminalPalette &palette() const { return m_palette; }

    qreal cellWidth() const { return m_cellWidth; }
    int cellHeight() const { return m_cellHeight; }

    // Paints the line with its top-left corner at `origin`, `columns` cells wide.
    void paintLine(QPainter &painter, QPointF origin, int columns, const TerminalLineText &line,
                   const TerminalScreen &screen, const TerminalLineMarks &marks, bool reverseVideo);

private:
    struct Colors
    {
        QColor foreground;
        QColor background;
    };
    Colors colorsOf(const TerminalStyle &style, bool reverseVideo) const;
    const QStaticText &staticText(int fontIndex, const QString &text);
    void drawText(QPainter &painter, QPointF at, int fontIndex, const QString &text, const QColor &color);
    void drawCells(QPainter &painter, QPointF origin, const TerminalLineText &line, int from, int to,
                   int fontIndex, const QColor &color);
    void drawDecorations(QPainter &painter, QPointF origin, int from, int to, const TerminalStyle &style,
                         const QColor &color);

    std::array<QFont, 4> m_fonts; // regular, bold, italic, bold italic
    TerminalPalette m_palette;
    qreal m_cellWidth = 8;
    int m_cellHeight = 16;
    qreal m_ascent = 12;
    QHash<QString, QStaticText> m_textCache[4];
};

} // namespace brivane::client
