#pragma once

#include "service/RemoteFileRecords.h"

#include <QAbstractListModel>
#include <QList>

namespace brivane::client {

class FileBrowserStore;

// The rows of one connection's tree as a flat list: the entries of the current directory at depth 0, each
// expanded directory whose listing is loaded followed by its own entries one level deeper, in listing
// order. Rebuilt only when that connection's tree changes, so edits in an open file cost nothing here.
class FileTreeModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        PathRole = Qt::UserRole + 1,
        DepthRole,
        DirectoryRole,
        ExpandedRole,
        LoadingRole,
        HiddenRole,
        HighlightedRole, // the active tab's file, or the selected directory
        SizeRole,
    };

    explicit FileTreeModel(const FileBrowserStore &store, QObject *parent = nullptr);

    // The connection whose tree is shown; empty for none.
    void setConnection(const QString &connectionId);
    QString connectionId() const { return m_connectionId; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    const RemoteFileEntry *entry(int row) const;

    // Builds the rows from the store's state now.
    void rebuild();

private:
    struct Row
    {
        RemoteFileEntry entry;
        int depth = 0;
    };

    void refreshHighlights();

    const FileBrowserStore &m_store;
    QString m_connectionId;
    QList<Row> m_rows;
    QString m_activeFilePath;
};

} // namespace brivane::client
