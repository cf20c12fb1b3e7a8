/*
 * A list model over the filtered connections that keeps view state by id: the current id, the set
 * of ids whose details are shown, and one busy id. setConnections resets the model only when the
 * ordered list of ids changes. The same ids with changed data emit dataChanged over all rows
 * instead. Each row gives its id, its status as an int, and a joined label used for both display
 * and accessibility, built from the look's translations. A look change refreshes every row.
 */
#include "inventory/HostListModel.h"

#include "inventory/InventoryFilter.h"
#include "widgets/WorkbenchLook.h"

namespace brivane::client {

HostListModel::HostListModel(const WorkbenchLook &look, QObject *parent)
    : QAbstractListModel(parent), m_look(look)
{
    connect(&look, &WorkbenchLook::changed, this, &HostListModel::refreshAll);
}

void HostListModel::setConnections(QList<ConnectionRecord> connections)
{
    // Rows match only if the ids agree position by position. [a, b] against [a, b] keeps the rows,
    // while [b, a] or [a] forces a reset.
    bool sameRows = connections.size() == m_connections.size();
    for (qsizetype i = 0; sameRows && i < connections.size(); ++i)
        sameRows = connections.at(i).id == m_connections.at(i).id;
    if (sameRows) {
        // Identical data emits nothing at all.
        if (connections == m_connections)
            return;
        m_connections = std::move(connections);
        refreshAll();
        return;
    }
    beginResetModel();
    m_connections = std::move(connections);
    endResetModel();
}

int HostListModel::rowOf(const QString &id) const
{
    for (qsizetype i = 0; i < m_connections.size(); ++i)
        if (m_connections.at(i).id == id)
            return int(i);
    return -1;
}

void HostListModel::setCurrentId(const std::optional<QString> &id)
{
    if (m_currentId == id)
        return;
    // Both the old and the new row are refreshed so each repaints its highlight. rowOf skips any
    // id that is not in the list.
    const std::optional<QString> before = std::exchange(m_currentId, id);
    if (before)
        refreshRow(*before);
    if (id)
        refreshRow(*id);
}

void HostListModel::setDetailsShown(const QString &id, bool shown)
{
    // Asking for the state a row already has is a no-op and emits nothing.
    if (m_details.contains(id) == shown)
        return;
    if (shown)
        m_details.insert(id);
    else
        m_details.remove(id);
    refreshRow(id);
}

void HostListModel::setBusyId(const std::optional<QString> &id)
{
    if (m_busyId == id)
        return;
    const std::optional<QString> before = std::exchange(m_busyId, id);
    if (before)
        refreshRow(*before);
    if (id)
        refreshRow(*id);
}

QString HostListModel::endpointOf(const ConnectionRecord &connection) const
{
    // With details shown the row gives the address label; otherwise it gives the endpoint label.
    return detailsShown(connection.id) ? connectionAddressLabel(connection)
                                       : connectionEndpointLabel(connection);
}

QString HostListModel::statusTextOf(const ConnectionRecord &connection) const
{
    return m_look.t(statusLabelKey(connection.status));
}

QString HostListModel::groupTextOf(const ConnectionRecord &connection) const
{
    return inventory::shownGroup(inventory::normalizedGroup(connection.group),
                                 m_look.t(QStringLiteral("defaultGroup")));
}

QString HostListModel::rowLabel(int row) const
{
    const ConnectionRecord &connection = connectionAt(row);
    // The label is the name, status and endpoint, then the jump-host badge when enabled, then
    // "group: name", all joined with ", ".
    QStringList parts {connectionDisplayName(connection), statusTextOf(connection), endpointOf(connection)};
    if (connection.jumpEnabled)
        parts << m_look.t(QStringLiteral("jumpHostBadge"));
    parts << m_look.t(QStringLiteral("groupLabel")) + QStringLiteral(": ") + groupTextOf(connection);
    return parts.join(QStringLiteral(", "));
}

int HostListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_connections.size());
}

QVariant HostListModel::data(const QModelIndex &index, int role) const
{
    // Rows past the end return an empty value instead of reading outside the list.
    if (!index.isValid() || index.row() >= m_connections.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return rowLabel(index.row());
    case ConnectionIdRole:
        return connectionAt(index.row()).id;
    case StatusRole:
        return int(connectionAt(index.row()).status);
    default:
        return {};
    }
}

void HostListModel::refreshRow(const QString &id)
{
    const int row = rowOf(id);
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row));
}

void HostListModel::refreshAll()
{
    // An empty list emits nothing, since index(-1) would be invalid.
    if (!m_connections.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_connections.size()) - 1));
}

} // namespace brivane::client
