#pragma once

#include "service/RemoteFileRecords.h"

#include <QAbstractListModel>

namespace brivane::client {

class FileBrowserStore;

// The transfer listing: a ".. (go to parent)" row unless at "/", then the current directory's entries.
// Answers the same roles as FileTreeModel.
class DirectoryListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    DirectoryListModel(const FileBrowserStore &store, QString parentLabel, QObject *parent = nullptr);

    void setConnection(const QString &connectionId);
    void setParentLabel(const QString &label);
    void rebuild();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // Entry rows can be dragged out: "application/json", the entry with its `connectionId`.
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    // Nothing for the parent row.
    const RemoteFileEntry *entry(int row) const;
    bool isParentRow(int row) const { return m_hasParentRow && row == 0; }

private:
    const FileBrowserStore &m_store;
    QString m_connectionId;
    QString m_parentLabel;
    bool m_hasParentRow = false;
    QList<RemoteFileEntry> m_items;
};

} // namespace brivane::client
