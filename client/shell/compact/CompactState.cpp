#include "compact/CompactState.h"

namespace brivane::client {

CompactState::CompactState(QObject *parent) : QObject(parent)
{
    connect(&m_shared, &WorkbenchLayout::changed, this, &CompactState::followShared);
}

void CompactState::setView(CompactView view)
{
    if (view == m_view)
        return;
    m_view = view;
    Q_EMIT changed();
}

void CompactState::followShared()
{
    const bool settingsOpen = m_shared.state().settingsOpen;
    const bool settingsClosed = m_settingsWasOpen && !settingsOpen;
    m_settingsWasOpen = settingsOpen;
    // The settings page only leads to the dialog; once it closes there is nothing left to do there.
    if (settingsClosed && m_view == CompactView::Settings)
        m_view = CompactView::Servers;
    Q_EMIT changed();
}

} // namespace brivane::client
