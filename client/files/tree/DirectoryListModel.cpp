/*
 * Mirrors one connection's current directory from the browser store as a flat list, rebuilt in
 * full whenever the store reports a change to that connection's tree. Row 0 is the parent row when
 * the path is neither empty nor "/". entry() shifts rows by one to skip it, so every role lookup,
 * flag and drag passes through that offset.
 */
#include "tree/DirectoryListModel.h"

#include "browser/FileBrowserStore.h"
#include "service/FileLabels.h"
#include "transfers/RemoteDragPayload.h"
#include "tree/FileTreeModel.h"

#include <QMimeData>

namespace brivane::client {

DirectoryListModel::DirectoryListModel(const FileBrowserStore &store, QString parentLabel, QObject *parent)
    : QAbstractListModel(parent), m_store(store), m_parentLabel(std::move(parentLabel))
{
    connect(&store, &FileBrowserStore::treeChanged, this, [this](const QString &connectionId) {
        // Changes to other connections are ignored.
        if (connectionId == m_connectionId)
            rebuild();
    });
}

void DirectoryListModel::setConnection(const QString &connectionId)
{
    // Setting the same connection again does not reset the model.
    if (connectionId == m_connectionId)
        return;
    m_connectionId = connectionId;
    rebuild();
}

void DirectoryListModel::setParentLabel(const QString &label)
{
    m_parentLabel = label;
    // Only the label changes, so row 0 is refreshed without a reset; with no parent row, nothing
    // shows it.
    if (m_hasParentRow)
        Q_EMIT dataChanged(index(0), index(0));
}

void DirectoryListModel::rebuild()
{
    // A full reset, because the whole list is replaced. An unknown connection gives no entries and
    // no parent row.
    beginResetModel();
    const ConnectionTree *tree = m_store.state().tree(m_connectionId);
    m_items = tree ? tree->children.value(tree->currentPath) : QList<RemoteFileEntry>();
    // "/home" gets a parent row and 1 + n rows in all; "/" or an empty path gets none.
    m_hasParentRow = tree && !tree->currentPath.isEmpty() && tree->currentPath != QLatin1String("/");
    endResetModel();
}

int DirectoryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size()) + (m_hasParentRow ? 1 : 0);
}

const RemoteFileEntry *DirectoryListModel::entry(int row) const
{
    // With a parent row, row 3 maps to m_items[2], and row 0 maps to -1 and so to nullptr.
    const int at = row - (m_hasParentRow ? 1 : 0);
    return at >= 0 && at < m_items.size() ? &m_items[at] : nullptr;
}

QVariant DirectoryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (isParentRow(index.row())) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return m_parentLabel;
        // The parent row answers as a directory at depth 0 and has no path role.
        case FileTreeModel::DirectoryRole:
            return true;
        case FileTreeModel::DepthRole:
            return 0;
        default:
            return {};
        }
    }
    const RemoteFileEntry *item = entry(index.row());
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return item->name;
    case Qt::ToolTipRole:
    case FileTreeModel::PathRole:
        return item->path;
    case FileTreeModel::DirectoryRole:
        return item->directory;
    case FileTreeModel::HiddenRole:
        return item->hidden();
    case FileTreeModel::DepthRole:
        return 0;
    case FileTreeModel::SizeRole:
        // An unknown size gives an invalid QVariant.
        return item->size ? QVariant(*item->size) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags DirectoryListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    // The parent row is never draggable, since entry() gives nullptr for it.
    if (index.isValid() && entry(index.row()))
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList DirectoryListModel::mimeTypes() const
{
    return {remoteEntryMimeType()};
}

QMimeData *DirectoryListModel::mimeData(const QModelIndexList &indexes) const
{
    // Only the first valid entry row among the indexes goes into the payload. A selection holding
    // only the parent row gives nullptr.
    for (const QModelIndex &index : indexes)
        if (const RemoteFileEntry *item = index.isValid() ? entry(index.row()) : nullptr) {
            auto *mime = new QMimeData;
            mime->setData(remoteEntryMimeType(), remoteEntryPayload(*item, m_connectionId));
            return mime;
        }
    return nullptr;
}

} // namespace brivane::client
