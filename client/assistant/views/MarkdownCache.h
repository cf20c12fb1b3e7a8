#pragma once

#include "views/MarkdownRenderer.h"

#include <QHash>
#include <QString>

#include <memory>

namespace brivane::client {

using RenderedMarkdown = std::shared_ptr<const QList<MarkdownBlock>>;

// Rendered Markdown by its text, so that a message is parsed once however often its view is rebuilt (a
// scroll back through history, a theme change) and identical texts share one result. Holds at most
// `capacity` texts; past that, the ones used longest ago are dropped.
class MarkdownCache
{
public:
    explicit MarkdownCache(int capacity = 2048) : m_capacity(capacity) { }

    RenderedMarkdown rendered(const QString &markdown);

    // How many texts were parsed (cache misses) since construction.
    int parseCount() const { return m_parses; }
    int size() const { return int(m_entries.size()); }
    bool contains(const QString &markdown) const { return m_entries.contains(markdown); }

private:
    struct Entry
    {
        RenderedMarkdown blocks;
        quint64 lastUse = 0;
    };
    void dropOldest();

    int m_capacity;
    int m_parses = 0;
    quint64 m_clock = 0;
    QHash<QString, Entry> m_entries;
};

} // namespace brivane::client
