#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace brivane::client {

class TerminalScreen;

// One match: cells [startColumn, endColumn) of a line, by stable line id (see TerminalScreen).
struct TerminalMatch
{
    int64_t lineId = 0;
    int startColumn = 0;
    int endColumn = 0;
};

// Text search through the scroll-back and the screen, line by line. The newest match is current after a
// search; previous() walks towards older output, next() towards newer, both wrapping around.
class TerminalSearch
{
public:
    static constexpr size_t kMaxMatches = 100000;

    explicit TerminalSearch(const TerminalScreen &screen) : m_screen(screen) { }

    void setQuery(const QString &query, Qt::CaseSensitivity sensitivity = Qt::CaseInsensitive);
    QString query() const { return m_query; }
    // Searches again (after new output), keeping the current match when it is still there.
    void refresh();
    void clear();

    const std::vector<TerminalMatch> &matches() const { return m_matches; }
    int currentIndex() const { return m_current; }
    std::optional<TerminalMatch> current() const;
    int next();
    int previous();

    // The current line number of a match's line (negative once it left the scroll-back).
    int lineOf(const TerminalMatch &match) const;
    // Matches on one line, as [first, last) indexes into matches().
    std::pair<size_t, size_t> matchesOnLine(int line) const;

private:
    void search();

    const TerminalScreen &m_screen;
    QString m_query;
    Qt::CaseSensitivity m_sensitivity = Qt::CaseInsensitive;
    std::vector<TerminalMatch> m_matches;
    int m_current = -1;
};

} // namespace brivane::client
