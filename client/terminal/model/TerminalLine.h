#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace brivane::client {

// One cell of the live screen: 8 bytes. `ch` is a code point, 0 for a blank never written, kWideTail for
// the right half of a wide character, or kClusterFlag | index for a base character with combining marks
// (kept in a TerminalClusters table).
struct TerminalCell
{
    static constexpr uint32_t kWideTail = 0xffffffffu;
    static constexpr uint32_t kClusterFlag = 0x40000000u;
    static constexpr uint16_t kWide = 1;

    uint32_t ch = 0;
    uint16_t style = 0;
    uint16_t flags = 0;

    bool isWideTail() const { return ch == kWideTail; }
    bool isWide() const { return flags & kWide; }
    bool isCluster() const { return ch != kWideTail && (ch & kClusterFlag); }
    bool isBlank() const { return ch == 0 || ch == ' '; }
};

// Characters with combining marks, held outside the cells. Entries are only added; the owner rebuilds
// the table from the cells still using it when it grows large.
class TerminalClusters
{
public:
    uint32_t add(std::u32string cluster);
    const std::u32string &at(uint32_t ch) const { return m_clusters[ch & ~TerminalCell::kClusterFlag]; }
    size_t size() const { return m_clusters.size(); }
    size_t memoryBytes() const;
    void swap(TerminalClusters &other) { m_clusters.swap(other.m_clusters); }

private:
    std::vector<std::u32string> m_clusters;
};

// A run of cells in one style.
struct TerminalStyleRun
{
    uint16_t start = 0;
    uint16_t length = 0;
    uint16_t style = 0;
};

// One line, scroll-back or screen, as text: what selection, search, accessibility and painting read.
struct TerminalLineText
{
    QString text; // a blank cell is a space; a wide character's right half adds nothing
    std::vector<uint16_t> cellStart; // cells() + 1 entries: where each cell's text begins in `text`
    std::vector<TerminalStyleRun> runs; // cover every cell, in order
    bool wrapped = false; // the line continues on the next one (the program wrote past the edge)

    int cells() const { return cellStart.empty() ? 0 : int(cellStart.size()) - 1; }
    // The right half of a wide character: the cell holds no text of its own.
    bool isWideTail(int cell) const { return cellStart[cell] == cellStart[cell + 1] && cell > 0; }
    bool isWide(int cell) const { return cell + 1 < cells() && isWideTail(cell + 1); }
    QStringView cellText(int cell) const
    {
        return QStringView(text).mid(cellStart[cell], cellStart[cell + 1] - cellStart[cell]);
    }
    // The cell whose text holds the UTF-16 offset.
    int cellAt(int offset) const;
    // The text of cells [from, to).
    QString textOf(int from, int to) const;
    void clear();
};

// Appends the cell's characters as UTF-16 (a blank as a space, a wide tail as nothing).
void appendCellText(QString &out, const TerminalCell &cell, const TerminalClusters &clusters);
void appendCodePoint(QString &out, char32_t ch);

} // namespace brivane::client
