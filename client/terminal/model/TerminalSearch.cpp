/*
 * Finds each occurrence of a query in the screen's lines and records it by stable line id (dropped
 * lines plus the line index) and cell columns, up to kMaxMatches. Since lines are scanned oldest
 * first, matches are sorted by line id and column. setQuery and refresh run the search again and
 * choose the current match; next and previous cycle through the matches, and lineOf and
 * matchesOnLine turn ids back into line numbers.
 */
#include "model/TerminalSearch.h"

#include "model/TerminalScreen.h"

#include <algorithm>

namespace brivane::client {

void TerminalSearch::setQuery(const QString &query, Qt::CaseSensitivity sensitivity)
{
    m_query = query;
    m_sensitivity = sensitivity;
    search();
    // The last match is the newest, since lines are scanned oldest first.
    m_current = m_matches.empty() ? -1 : int(m_matches.size()) - 1;
}

void TerminalSearch::refresh()
{
    // The current match is captured before searching and found again by line id and start column;
    // if it is gone, the newest match stays current.
    const std::optional<TerminalMatch> was = current();
    search();
    m_current = m_matches.empty() ? -1 : int(m_matches.size()) - 1;
    if (!was)
        return;
    const auto it = std::find_if(m_matches.begin(), m_matches.end(), [&](const TerminalMatch &match) {
        return match.lineId == was->lineId && match.startColumn == was->startColumn;
    });
    if (it != m_matches.end())
        m_current = int(it - m_matches.begin());
}

void TerminalSearch::clear()
{
    m_query.clear();
    m_matches.clear();
    m_current = -1;
}

std::optional<TerminalMatch> TerminalSearch::current() const
{
    if (m_current < 0 || m_current >= int(m_matches.size()))
        return std::nullopt;
    return m_matches[size_t(m_current)];
}

int TerminalSearch::next()
{
    if (m_matches.empty())
        return m_current = -1;
    // From -1 this goes to 0, the oldest match.
    m_current = (m_current + 1) % int(m_matches.size());
    return m_current;
}

int TerminalSearch::previous()
{
    if (m_matches.empty())
        return m_current = -1;
    // From -1 or 0 this wraps to the newest match.
    m_current = (m_current <= 0 ? int(m_matches.size()) : m_current) - 1;
    return m_current;
}

int TerminalSearch::lineOf(const TerminalMatch &match) const
{
    return int(match.lineId - int64_t(m_screen.droppedLines()));
}

std::pair<size_t, size_t> TerminalSearch::matchesOnLine(int line) const
{
    const int64_t id = int64_t(m_screen.droppedLines()) + line;
    // lower_bound works because search fills matches in increasing line id order.
    const auto first =
        std::lower_bound(m_matches.begin(), m_matches.end(), id,
                         [](const TerminalMatch &match, int64_t lineId) { return match.lineId < lineId; });
    auto last = first;
    while (last != m_matches.end() && last->lineId == id)
        ++last;
    return {size_t(first - m_matches.begin()), size_t(last - m_matches.begin())};
}

void TerminalSearch::search()
{
    m_matches.clear();
    if (m_query.isEmpty())
        return;
    const int64_t firstId = int64_t(m_screen.droppedLines());
    TerminalLineText line;
    for (int index = 0; index < m_screen.lineCount() && m_matches.size() < kMaxMatches; ++index) {
        m_screen.lineText(index, line);
        qsizetype at = line.text.indexOf(m_query, 0, m_sensitivity);
        while (at >= 0 && m_matches.size() < kMaxMatches) {
            const int start = line.cellAt(int(at));
            // Code-unit positions are mapped to cells; a match ending on the left half of a wide
            // character is stretched over its right half.
            int end = line.cellAt(int(at + m_query.size()) - 1) + 1;
            if (end < line.cells() && line.isWideTail(end))
                ++end;
            m_matches.push_back({firstId + index, start, end});
            // Searching resumes after the whole match, so matches never overlap: "aa" in "aaaa"
            // matches at 0 and 2.
            at = line.text.indexOf(m_query, at + std::max<qsizetype>(m_query.size(), 1), m_sensitivity);
        }
    }
}

} // namespace brivane::client
