#pragma once

#include <QString>

#include <cstdint>
#include <utility>

namespace brivane::client {

class TerminalScreen;
struct TerminalLineText;

enum class TerminalSelectionMode { Cells, Words, Lines };

// A range of selected cells in the scroll-back and screen. The ends are kept as stable line ids, so the
// selection stays on its text while output scrolls. Lines and columns in the interface are the screen's
// current line numbers (0 = oldest scroll-back line).
class TerminalSelection
{
public:
    explicit TerminalSelection(const TerminalScreen &screen) : m_screen(screen) { }

    // Starts at a cell; Words grows to the word under it, Lines to its whole (wrapped) line.
    void start(int line, int column, TerminalSelectionMode mode);
    // Moves the free end, keeping the mode's granularity.
    void extend(int line, int column);
    void selectAll();
    void clear() { m_active = false; }

    bool isEmpty() const;
    // The selected cells, from (startLine, startColumn) to (endLine, endColumn), the end column excluded.
    bool range(int &startLine, int &startColumn, int &endLine, int &endColumn) const;
    bool contains(int line, int column) const;
    // The selected text: lines joined by "\n" (not where the program's line wrapped), trailing blanks cut.
    QString text() const;

    // Characters that belong to a word for double-click selection, besides letters and digits.
    static bool isWordCharacter(QStringView cellText);

private:
    struct End
    {
        int64_t lineId = 0;
        int column = 0;
    };
    // The cells the pointer at (line, column) covers in the current mode: the cell, its word or its line.
    std::pair<End, End> spanAt(int line, int column) const;
    void wordAt(int line, int column, int &from, int &to) const;
    void logicalLine(int line, int &first, int &last) const;
    int toLine(int64_t lineId) const;
    int64_t toId(int line) const;

    const TerminalScreen &m_screen;
    bool m_active = false;
    TerminalSelectionMode m_mode = TerminalSelectionMode::Cells;
    End m_anchorStart; // the cells chosen first (a word or line in those modes)
    End m_anchorEnd;
    End m_extentStart; // the cells the free end is on
    End m_extentEnd;
};

} // namespace brivane::client
