// The terminal widget's find bar and the walk through the matches.
#include "model/TerminalScreen.h"
#include "view/TerminalSearchBar.h"
#include "view/TerminalWidget.h"

#include <QLineEdit>

namespace brivane::client {

// ---- search

bool TerminalWidget::isSearchOpen() const
{
    return m_searchBar && m_searchBar->isVisible();
}

void TerminalWidget::openSearch()
{
    if (!m_searchBar) {
        m_searchBar = new TerminalSearchBar(this);
        setTranslate(m_translate);
        setColors(m_painter.palette());
        m_searchBar->setCursor(Qt::ArrowCursor);
        connect(m_searchBar, &TerminalSearchBar::queryChanged, this, [this](const QString &query) {
            m_search.setQuery(query);
            m_searchStale = false;
            showCurrentMatch();
        });
        connect(m_searchBar, &TerminalSearchBar::previousRequested, this, &TerminalWidget::findPrevious);
        connect(m_searchBar, &TerminalSearchBar::nextRequested, this, &TerminalWidget::findNext);
        connect(m_searchBar, &TerminalSearchBar::closeRequested, this, &TerminalWidget::closeSearch);
    }
    const QString selected = selectedText();
    if (!selected.isEmpty() && !selected.contains(QLatin1Char('\n')))
        m_searchBar->field()->setText(selected);
    layoutChildren();
    m_searchBar->show();
    m_searchBar->raise();
    m_searchBar->field()->setFocus(Qt::ShortcutFocusReason);
    m_searchBar->field()->selectAll();
}

void TerminalWidget::closeSearch()
{
    if (!m_searchBar)
        return;
    m_searchBar->hide();
    m_search.clear();
    setFocus(Qt::OtherFocusReason);
    updateAll();
}

void TerminalWidget::findPrevious()
{
    if (std::exchange(m_searchStale, false))
        m_search.refresh();
    m_search.previous();
    showCurrentMatch();
}

void TerminalWidget::findNext()
{
    if (std::exchange(m_searchStale, false))
        m_search.refresh();
    m_search.next();
    showCurrentMatch();
}

void TerminalWidget::showCurrentMatch()
{
    if (m_searchBar) {
        const size_t total = m_search.matches().size();
        // An empty query clears the status. With matches, the count is 1-based: currentIndex 0 of
        // 3 matches shows as 1 of 3.
        if (m_search.query().isEmpty())
            m_searchBar->setStatus({});
        else if (total == 0)
            m_searchBar->setStatus(t(QStringLiteral("terminalSearchNoMatches")));
        else
            m_searchBar->setStatus(t(QStringLiteral("terminalSearchCount"),
                                     {{QStringLiteral("current"), m_search.currentIndex() + 1},
                                      {QStringLiteral("total"), qulonglong(total)}}));
    }
    if (const std::optional<TerminalMatch> match = m_search.current()) {
        const int line = m_search.lineOf(*match);
        if (line < topLine() || line >= topLine() + visibleRows())
            scrollToLine(line - visibleRows() / 2);
    }
    updateAll();
}

} // namespace brivane::client
