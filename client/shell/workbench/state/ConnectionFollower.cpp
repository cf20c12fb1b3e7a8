/*
 * Keeps the file views on a sensible connection while the "files" or "sftp" tab is active.
 * preferredConnectionId() picks the target, and ConnectionFollower::follow() applies it to the
 * connection store and the file browser. follow() runs once at construction and again on every
 * change signal from the store, the file browser and the layout. Its own calls emit those same
 * signals and so re-enter it, which the m_following flag turns into no-ops.
 */
#include "workbench/state/ConnectionFollower.h"

#include "store/ConnectionStore.h"
#include "workbench/state/FileBrowserAccess.h"
#include "workbench/state/WorkbenchLayout.h"

namespace brivane::client {

// Scans in up to three passes. For [A disconnected, B CONNECTED] with current A, the first pass
// finds A but A is not CONNECTED, so the second pass returns B. With no CONNECTED record, A is
// returned. An empty list gives nullopt.
std::optional<QString> preferredConnectionId(const QList<ConnectionRecord> &connections,
                                             const std::optional<QString> &currentConnectionId)
{
    const auto isConnected = [](const ConnectionRecord &c) {
        return c.status == ConnectionStatus::CONNECTED;
    };
    // An id that matches no record falls through to the general scan.
    if (currentConnectionId) {
        for (const ConnectionRecord &connection : connections)
            if (connection.id == *currentConnectionId && isConnected(connection))
                return connection.id;
    }
    for (const ConnectionRecord &connection : connections)
        if (isConnected(connection))
            return connection.id;
    if (!connections.isEmpty())
        return connections.first().id;
    return std::nullopt;
}

ConnectionFollower::ConnectionFollower(ConnectionStore &connections, FileBrowserAccess &files,
                                       const WorkbenchLayout &layout, QObject *parent)
    : QObject(parent), m_connections(connections), m_files(files), m_layout(layout)
{
    connect(&connections, &ConnectionStore::changed, this, &ConnectionFollower::follow);
    connect(&files, &FileBrowserAccess::changed, this, &ConnectionFollower::follow);
    connect(&layout, &WorkbenchLayout::changed, this, &ConnectionFollower::follow);
    follow();
}

void ConnectionFollower::follow()
{
    const ActivityTab tab = m_layout.state().activeTab;
    // On the "servers" tab nothing is touched, so the file browser keeps whatever connection it
    // last had.
    if (m_following || (tab != ActivityTab::Files && tab != ActivityTab::Sftp))
        return;
    // Both calls below report changes that lead back here; the state they leave needs no second pass.
    m_following = true;
    const ConnectionStore::State &state = m_connections.state();
    // The preferred id is computed from the state as it was before either call below.
    if (const auto preferred = preferredConnectionId(state.connections, state.currentConnectionId)) {
        // Only fills an empty current connection. A current connection that is not CONNECTED is
        // kept in the store, while the file browser may still move to another, CONNECTED one.
        if (!m_connections.state().currentConnectionId)
            m_connections.selectConnection(*preferred);
        // Comparing first keeps a browser already on the preferred id from being asked to switch
        // again.
        if (m_files.activeConnectionId() != *preferred)
            m_files.switchConnection(*preferred);
    }
    m_following = false;
}

} // namespace brivane::client
