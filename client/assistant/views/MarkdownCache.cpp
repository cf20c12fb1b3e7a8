#include "views/MarkdownCache.h"

#include <algorithm>
#include <vector>

namespace brivane::client {

RenderedMarkdown MarkdownCache::rendered(const QString &markdown)
{
    const auto found = m_entries.find(markdown);
    if (found != m_entries.end()) {
        found->lastUse = ++m_clock;
        return found->blocks;
    }
    ++m_parses;
    auto blocks = std::make_shared<const QList<MarkdownBlock>>(renderMarkdown(markdown));
    if (m_entries.size() >= m_capacity)
        dropOldest();
    m_entries.insert(markdown, Entry {blocks, ++m_clock});
    return blocks;
}

// Drops the older half in one pass, so that a stream of new texts costs one sort per capacity/2 inserts.
void MarkdownCache::dropOldest()
{
    std::vector<quint64> uses;
    uses.reserve(m_entries.size());
    for (const Entry &entry : std::as_const(m_entries))
        uses.push_back(entry.lastUse);
    auto middle = uses.begin() + qsizetype(uses.size() / 2);
    std::nth_element(uses.begin(), middle, uses.end());
    const quint64 cutoff = *middle;
    m_entries.removeIf(
        [cutoff](const std::pair<const QString &, Entry &> &it) { return it.second.lastUse < cutoff; });
    if (m_entries.size() >= m_capacity) // every use equal (capacity 1): start afresh
        m_entries.clear();
}

} // namespace brivane::client
