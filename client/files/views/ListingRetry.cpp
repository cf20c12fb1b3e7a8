/*
 * Schedules automatic re-listing of the shown connection after a failed listing. consider() runs
 * on every tree or connection change and arms one single-shot timer for one connection; the timer
 * handler checks the state again before asking the store to retry. The pause doubles with the
 * tree's autoRetries count, and nothing is scheduled while a retry is pending, while disabled, or
 * once that count reaches the store's maximum.
 */
#include "views/ListingRetry.h"

#include "browser/FileBrowserStore.h"
#include "store/ConnectionStore.h"
#include "views/ShownConnection.h"

namespace brivane::client {

ListingRetry::ListingRetry(ConnectionStore &connections, FileBrowserStore &files, QObject *parent)
    : QObject(parent), m_connections(connections), m_files(files)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const QString id = m_pending;
        m_pending.clear();
        const ConnectionTree *tree = m_files.state().tree(id);
        // Conditions are checked again because the connection or its tree may have changed during
        // the pause.
        if (m_enabled && tree && tree->error && !tree->loadingRoot && isConnected(m_connections, id))
            m_files.retryListing(id, true);
    });
    connect(&files, &FileBrowserStore::treeChanged, this, &ListingRetry::consider);
    connect(&connections, &ConnectionStore::changed, this, &ListingRetry::consider);
}

void ListingRetry::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (enabled)
        consider();
    else
        m_timer.stop();
}

bool ListingRetry::exhausted(const QString &connectionId) const
{
    const ConnectionTree *tree = m_files.state().tree(connectionId);
    return tree && tree->autoRetries >= FileBrowserStore::MAX_AUTO_RETRIES;
}

void ListingRetry::consider()
{
    if (!m_enabled || m_timer.isActive())
        return;
    const auto shown = shownFileConnection(m_connections, m_files);
    if (!shown || !isConnected(m_connections, *shown))
        return;
    const ConnectionTree *tree = m_files.state().tree(*shown);
    if (!tree || !tree->error || tree->loadingRoot || exhausted(*shown))
        return;
    m_pending = *shown;
    // The pause doubles per earlier retry: with 1500 ms and an autoRetries of 2, 1500 << 2 waits
    // 6000 ms.
    m_timer.start(m_firstPauseMs << tree->autoRetries);
}

} // namespace brivane::client
