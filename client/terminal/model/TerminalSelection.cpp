/*
 * Turns pointer positions into selected cell ranges over the screen's lines, kept as stable line
 * ids so a selection follows its text as lines scroll off. start records an anchor span and copies
 * it to the extent; extend replaces only the extent. range joins the two spans and converts them
 * back to line numbers, and contains and text build on it. In Words and Lines modes each span
 * grows through wordAt or logicalLine.
 */
#include "model/TerminalSelection.h"

#include "model/TerminalScreen.h"

#include <algorithm>
#include <tuple>

namespace brivane::client {
namespace {

bool before(int lineA, int columnA, int lineB, int columnB)
{
    return lineA < lineB || (lineA == lineB && columnA < columnB);
}

} // namespace

bool TerminalSelection::isWordCharacter(QStringView cellText)
{
    // Only the first code unit counts; a high surrogate makes a character outside the BMP part of
    // a word.
    if (cellText.isEmpty())
        return false;
    const QChar ch = cellText.front();
    if (ch.isLetterOrNumber() || ch.isHighSurrogate())
        return true;
    static const QString kWordPunctuation = QStringLiteral("_-./~@+%:#?=&");
    return kWordPunctuation.contains(ch);
}

std::pair<TerminalSelection::End, TerminalSelection::End> TerminalSelection::spanAt(int line, int column) const
{
    line = std::clamp(line, 0, m_screen.lineCount() - 1);
    // The column may equal columns(), one past the last cell.
    column = std::clamp(column, 0, m_screen.columns());
    int from = column;
    int to = column;
    int firstLine = line;
    int lastLine = line;
    if (m_mode == TerminalSelectionMode::Words) {
        wordAt(line, column, from, to);
    } else if (m_mode == TerminalSelectionMode::Lines) {
        logicalLine(line, firstLine, lastLine);
        from = 0;
        to = m_screen.columns();
    }
    return {{toId(firstLine), from}, {toId(lastLine), to}};
}

void TerminalSelection::start(int line, int column, TerminalSelectionMode mode)
{
    m_active = true;
    m_mode = mode;
    std::tie(m_anchorStart, m_anchorEnd) = spanAt(line, column);
    m_extentStart = m_anchorStart;
    m_extentEnd = m_anchorEnd;
}

void TerminalSelection::extend(int line, int column)
{
    if (!m_active)
        return;
    std::tie(m_extentStart, m_extentEnd) = spanAt(line, column);
}

void TerminalSelection::selectAll()
{
    m_active = true;
    m_mode = TerminalSelectionMode::Cells;
    m_anchorStart = m_extentStart = {toId(0), 0};
    m_anchorEnd = m_extentEnd = {toId(m_screen.lineCount() - 1), m_screen.columns()};
}

bool TerminalSelection::isEmpty() const
{
    int startLine, startColumn, endLine, endColumn;
    return !range(startLine, startColumn, endLine, endColumn);
}

bool TerminalSelection::range(int &startLine, int &startColumn, int &endLine, int &endColumn) const
{
    if (!m_active)
        return false;
    // The union of the anchor and the extent, whichever comes first.
    const End &first = before(toLine(m_extentStart.lineId), m_extentStart.column,
                              toLine(m_anchorStart.lineId), m_anchorStart.column)
        ? m_extentStart
        : m_anchorStart;
    const End &last =
        before(toLine(m_anchorEnd.lineId), m_anchorEnd.column, toLine(m_extentEnd.lineId), m_extentEnd.column)
        ? m_extentEnd
        : m_anchorEnd;
    startLine = toLine(first.lineId);
    startColumn = first.column;
    endLine = toLine(last.lineId);
    endColumn = last.column;
    // A start that has scrolled away is moved to the top of the remaining lines; an end outside
    // the lines makes the range empty.
    if (first.lineId < int64_t(m_screen.droppedLines())) {
        startLine = 0;
        startColumn = 0;
    }
    if (endLine < 0 || endLine >= m_screen.lineCount())
        return false;
    return before(startLine, startColumn, endLine, endColumn);
}

bool TerminalSelection::contains(int line, int column) const
{
    int startLine, startColumn, endLine, endColumn;
    if (!range(startLine, startColumn, endLine, endColumn))
        return false;
    // Half-open: the start cell is inside, the end cell is not.
    return !before(line, column, startLine, startColumn) && before(line, column, endLine, endColumn);
}

QString TerminalSelection::text() const
{
    int startLine, startColumn, endLine, endColumn;
    if (!range(startLine, startColumn, endLine, endColumn))
        return {};
    QString result;
    TerminalLineText line;
    for (int index = startLine; index <= endLine; ++index) {
        m_screen.lineText(index, line);
        const int from = index == startLine ? startColumn : 0;
        const int to = index == endLine ? endColumn : line.cells();
        QString piece = line.textOf(from, to);
        // A wrapped line selected up to its end runs on into the next line, so it keeps its
        // trailing spaces and gets no newline.
        const bool continues = line.wrapped && index != endLine && to >= line.cells();
        if (!continues) {
            qsizetype end = piece.size();
            while (end > 0 && piece.at(end - 1) == QLatin1Char(' '))
                --end;
            piece.truncate(end);
        }
        result += piece;
        if (index != endLine && !continues)
            result += QLatin1Char('\n');
    }
    return result;
}

void TerminalSelection::wordAt(int line, int column, int &from, int &to) const
{
    TerminalLineText text;
    m_screen.lineText(line, text);
    const int cells = text.cells();
    // Past the line's text the span is empty, at the column itself.
    if (column >= cells) {
        from = to = column;
        return;
    }
    // A click on a wide character's right half is moved to its left half.
    while (column > 0 && text.isWideTail(column))
        --column;
    // A cell that is not a word character selects only itself, which is two cells when it is wide.
    if (!isWordCharacter(text.cellText(column))) {
        from = column;
        to = column + (text.isWide(column) ? 2 : 1);
        return;
    }
    from = column;
    // Extends left over word characters, skipping wide tails; with "foo bar" and column 5 the span
    // becomes [4,7).
    while (from > 0) {
        int previous = from - 1;
        while (previous > 0 && text.isWideTail(previous))
            --previous;
        if (!isWordCharacter(text.cellText(previous)))
            break;
        from = previous;
    }
    to = column;
    while (to < cells && (text.isWideTail(to) || isWordCharacter(text.cellText(to))))
        ++to;
}

void TerminalSelection::logicalLine(int line, int &first, int &last) const
{
    TerminalLineText text;
    first = line;
    // A line's wrapped flag means it continues on the next line, so the walk goes back while the
    // line above wrapped and forward while the current line did.
    while (first > 0) {
        m_screen.lineText(first - 1, text);
        if (!text.wrapped)
            break;
        --first;
    }
    last = line;
    while (last + 1 < m_screen.lineCount()) {
        m_screen.lineText(last, text);
        if (!text.wrapped)
            break;
        ++last;
    }
}

int TerminalSelection::toLine(int64_t lineId) const
{
    // An id is the line number plus the lines dropped so far, so it does not change as lines
    // scroll off.
    return int(lineId - int64_t(m_screen.droppedLines()));
}

int64_t TerminalSelection::toId(int line) const
{
    return int64_t(m_screen.droppedLines()) + line;
}

} // namespace brivane::client
