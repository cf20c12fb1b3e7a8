#pragma once

#include <QSortFilterProxyModel>

class QFileSystemModel;

namespace brivane::client {

// A local folder's files for the local files panel: folders first, then names in the locale's order;
// hidden entries, ".git" and "node_modules" left out; two columns, the name and the size in the file
// browser's size format. Rows drag out as the files' local URLs.
class LocalTreeModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit LocalTreeModel(QObject *parent = nullptr);

    // Starts reading `path`; the index of that folder in this model.
    QModelIndex setFolder(const QString &path);
    QString filePath(const QModelIndex &index) const;
    bool isDir(const QModelIndex &index) const;
    QFileSystemModel *source() const { return m_files; }

    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool filterAcceptsColumn(int sourceColumn, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    QFileSystemModel *m_files;
};

} // namespace brivane::client
