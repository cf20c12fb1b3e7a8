/*
 * Presents a file system model through a sort-and-filter proxy. It shows a name column and a size
 * column, and lists directories before files in natural, case-insensitive order. Dot entries and
 * node_modules are hidden, but only inside the open root. Callers pass proxy indexes, and
 * setFolder, filePath and isDir map them to the source model.
 */
#include "local/LocalTreeModel.h"

#include "service/FileLabels.h"

#include <QCollator>
#include <QFileSystemModel>

namespace brivane::client {

LocalTreeModel::LocalTreeModel(QObject *parent)
    : QSortFilterProxyModel(parent), m_files(new QFileSystemModel(this))
{
    m_files->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    m_files->setReadOnly(true);
    setSourceModel(m_files);
    // Dynamic sorting re-sorts rows as the file system model adds them after a root change.
    setDynamicSortFilter(true);
    setRecursiveFilteringEnabled(false);
    sort(0);
}

QModelIndex LocalTreeModel::setFolder(const QString &path)
{
    return mapFromSource(m_files->setRootPath(path));
}

QString LocalTreeModel::filePath(const QModelIndex &index) const
{
    return m_files->filePath(mapToSource(index));
}

bool LocalTreeModel::isDir(const QModelIndex &index) const
{
    return m_files->isDir(mapToSource(index));
}

int LocalTreeModel::columnCount(const QModelIndex &parent) const
{
    // Only the name and size columns are exposed.
    return qMin(2, QSortFilterProxyModel::columnCount(parent));
}

QVariant LocalTreeModel::data(const QModelIndex &index, int role) const
{
    if (index.column() == 1 && role == Qt::DisplayRole) {
        const QModelIndex source = mapToSource(index);
        // Files show a size label; directories show an empty size cell.
        return m_files->isDir(source) ? QVariant(QString()) : QVariant(fileSizeLabel(m_files->size(source)));
    }
    if (index.column() == 1 && role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return QSortFilterProxyModel::data(index, role);
}

bool LocalTreeModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QString name = m_files->index(sourceRow, 0, sourceParent).data().toString();
    // Only what lies inside an open folder is filtered; the folders above it must stay reachable.
    const QString parentPath = m_files->filePath(sourceParent);
    const QString root = m_files->rootPath();
    // Rows whose parent lies above the root are always kept so the path down to the root stays
    // reachable. With root /home/u, entries of /home pass, while hidden entries of /home/u/src are
    // filtered.
    if (!(parentPath == root || parentPath.startsWith(root + QLatin1Char('/'))))
        return true;
    return !name.startsWith(QLatin1Char('.')) && name != QLatin1String("node_modules");
}

bool LocalTreeModel::filterAcceptsColumn(int sourceColumn, const QModelIndex &) const
{
    return sourceColumn == 0 || sourceColumn == 1;
}

bool LocalTreeModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // The proxy gives source indexes here. A directory sorts before a file; for example, a folder
    // "zeta" comes before a file "alpha".
    const bool leftDir = m_files->isDir(left);
    const bool rightDir = m_files->isDir(right);
    if (leftDir != rightDir)
        return leftDir;
    // The static collator is built once. Numeric mode orders "file2" before "file10".
    static const QCollator collator = [] {
        QCollator made;
        made.setNumericMode(true);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return collator.compare(m_files->fileName(left), m_files->fileName(right)) < 0;
}

} // namespace brivane::client
