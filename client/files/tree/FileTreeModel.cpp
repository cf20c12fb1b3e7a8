/*
 * Flattens one connection's remote directory tree from the store into a list model, so a plain
 * list view can show it with indentation from DepthRole. rebuild walks the store's children map
 * from the current path, descends only into expanded directories whose listing is present, and
 * resets the model. It runs when the connection changes or when the store reports a tree change
 * for that connection. Tab changes only recompute the active file and emit dataChanged for the
 * highlight role. Expanded, loading and selected state are read from the store on each data call,
 * not copied into rows.
 */
#include "tree/FileTreeModel.h"

#include "browser/FileBrowserStore.h"

namespace brivane::client {

FileTreeModel::FileTreeModel(const FileBrowserStore &store, QObject *parent)
    : QAbstractListModel(parent), m_store(store)
{
    // Tree changes of other connections are ignored, so their listings never reset this model.
    connect(&store, &FileBrowserStore::treeChanged, this, [this](const QString &connectionId) {
        if (connectionId == m_connectionId)
            rebuild();
    });
    connect(&store, &FileBrowserStore::tabsChanged, this, &FileTreeModel::refreshHighlights);
}

void FileTreeModel::setConnection(const QString &connectionId)
{
    // Choosing the same connection again does nothing, so the view sees no reset.
    if (connectionId == m_connectionId)
        return;
    m_connectionId = connectionId;
    rebuild();
}

void FileTreeModel::rebuild()
{
    beginResetModel();
    m_rows.clear();
    const ConnectionTree *tree = m_store.state().tree(m_connectionId);
    // No tree, or an empty current path, leaves the model with no rows.
    if (tree && !tree->currentPath.isEmpty()) {
        // Depth-first without recursion: a directory tree may be deep.
        struct Frame
        {
            const QList<RemoteFileEntry> *items;
            qsizetype next;
            int depth;
        };
        const auto top = tree->children.constFind(tree->currentPath);
        QList<Frame> stack;
        // If the current directory has no listing yet, the stack stays empty and there are no
        // rows; the reserve covers only the top level.
        if (top != tree->children.cend()) {
            m_rows.reserve(top->size());
            stack.append({&*top, 0, 0});
        }
        while (!stack.isEmpty()) {
            // frame is not used after the append below, which may move the stack's storage.
            Frame &frame = stack.last();
            if (frame.next >= frame.items->size()) {
                stack.removeLast();
                continue;
            }
            // The post-increment moves this frame past the entry before its children are pushed,
            // so the walk resumes at the next sibling. For an expanded a/ holding x and y,
            // followed by b, the rows are a(0), x(1), y(1), b(0).
            const RemoteFileEntry &item = (*frame.items)[frame.next++];
            const int depth = frame.depth;
            m_rows.append({item, depth});
            // An expanded directory whose listing is not loaded gives only its own row.
            if (item.directory && tree->expanded.contains(item.path)) {
                const auto children = tree->children.constFind(item.path);
                if (children != tree->children.cend())
                    stack.append({&*children, 0, depth + 1});
            }
        }
    }
    const OpenFileTab *active = m_store.state().activeTab();
    // The active tab counts only when it belongs to this connection.
    m_activeFilePath = active && active->connectionId == m_connectionId ? active->path : QString();
    endResetModel();
}

void FileTreeModel::refreshHighlights()
{
    const OpenFileTab *active = m_store.state().activeTab();
    const QString path = active && active->connectionId == m_connectionId ? active->path : QString();
    // If the active path is unchanged, nothing is emitted.
    if (path == m_activeFilePath)
        return;
    m_activeFilePath = path;
    // Every row is signalled because any file row may gain or lose the highlight; only
    // HighlightedRole is listed.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {HighlightedRole});
}

int FileTreeModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

const RemoteFileEntry *FileTreeModel::entry(int row) const
{
    // The pointer points into m_rows and lasts until the next rebuild; an out-of-range row gives
    // null.
    return row >= 0 && row < m_rows.size() ? &m_rows[row].entry : nullptr;
}

QVariant FileTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    const RemoteFileEntry &item = row.entry;
    const ConnectionTree *tree = m_store.state().tree(m_connectionId);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return item.name;
    case Qt::ToolTipRole:
    case PathRole:
        return item.path;
    case DepthRole:
        return row.depth;
    case DirectoryRole:
        return item.directory;
    case ExpandedRole:
        return tree && tree->expanded.contains(item.path);
    case LoadingRole:
        return tree && tree->loadingPaths.contains(item.path);
    case HiddenRole:
        return item.hidden();
    case HighlightedRole:
        // A directory is highlighted when it is the tree's selected path, and a file when it is
        // the active tab's file.
        if (item.directory)
            return tree && tree->selectedPath == item.path;
        return item.path == m_activeFilePath;
    case SizeRole:
        // An entry without a size gives an invalid QVariant, which the delegate takes as no size
        // label.
        return item.size ? QVariant(*item.size) : QVariant();
    default:
        return {};
    }
}

} // namespace brivane::client
