/*
 * Stores base-plus-combining-mark sequences outside the cells, maps between cells and UTF-16
 * offsets of a line's text, and converts cells to UTF-16. A cell's `ch` holds the value that add
 * returns, and at() strips the flag back off it; cellStart gives each cell's span in `text`.
 */
#include "model/TerminalLine.h"

#include <algorithm>

namespace brivane::client {

uint32_t TerminalClusters::add(std::u32string cluster)
{
    m_clusters.push_back(std::move(cluster));
    // The index is tagged so that a cell's `ch` can hold it; for example, the third entry comes
    // back as 2 | 0x40000000.
    return uint32_t(m_clusters.size() - 1) | TerminalCell::kClusterFlag;
}

size_t TerminalClusters::memoryBytes() const
{
    size_t bytes = m_clusters.capacity() * sizeof(std::u32string);
    for (const std::u32string &cluster : m_clusters)
        bytes += cluster.capacity() > 3 ? (cluster.capacity() + 1) * sizeof(char32_t) : 0;
    return bytes;
}

int TerminalLineText::cellAt(int offset) const
{
    // The last cell that starts at or before the offset and is not a wide tail.
    auto it = std::upper_bound(cellStart.begin(), cellStart.end() - 1, uint16_t(std::max(offset, 0)));
    int cell = int(it - cellStart.begin()) - 1;
    while (cell > 0 && isWideTail(cell))
        --cell;
    return std::max(cell, 0);
}

QString TerminalLineText::textOf(int from, int to) const
{
    from = std::clamp(from, 0, cells());
    // A reversed range such as (5, 2) gives an empty string rather than a negative length.
    to = std::clamp(to, from, cells());
    return text.mid(cellStart[from], cellStart[to] - cellStart[from]);
}

void TerminalLineText::clear()
{
    text.clear();
    cellStart.clear();
    runs.clear();
    wrapped = false;
}

void appendCellText(QString &out, const TerminalCell &cell, const TerminalClusters &clusters)
{
    if (cell.isWideTail())
        return;
    // A never-written cell still adds a space, so only a wide tail has an empty span, which
    // isWideTail relies on.
    if (cell.ch == 0) {
        out.append(QLatin1Char(' '));
        return;
    }
    if (cell.isCluster()) {
        for (char32_t ch : clusters.at(cell.ch))
            appendCodePoint(out, ch);
        return;
    }
    appendCodePoint(out, cell.ch);
}

void appendCodePoint(QString &out, char32_t ch)
{
    if (ch < 0x10000) {
        out.append(QChar(char16_t(ch)));
    } else if (ch <= 0x10ffff) {
        out.append(QChar(QChar::highSurrogate(ch)));
        out.append(QChar(QChar::lowSurrogate(ch)));
    } else {
        out.append(QChar(QChar::ReplacementCharacter));
    }
}

} // namespace brivane::client
