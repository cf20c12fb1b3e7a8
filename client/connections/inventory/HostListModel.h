#pragma once

#include "model/ConnectionRecord.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>

#include <optional>

namespace brivane::client {

class WorkbenchLook;

// The connections the host inventory lists, with what each row shows beyond the record: whether it is
// the current connection, whether its details are open, and whether it is being deleted. Each row
// reads as one sentence to a screen reader (name, status, endpoint, group).
class HostListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { ConnectionIdRole = Qt::UserRole + 1, StatusRole };

    explicit HostListModel(const WorkbenchLook &look, QObject *parent = nullptr);

    // The same connections in the same order only refresh the rows; anything else resets the model.
    void setConnections(QList<ConnectionRecord> connections);
    const QList<ConnectionRecord> &connections() const { return m_connections; }
    const ConnectionRecord &connectionAt(int row) const { return m_connections.at(row); }
    // -1 when the connection is not listed.
    int rowOf(const QString &id) const;

    void setCurrentId(const std::optional<QString> &id);
    bool isCurrent(int row) const { return m_currentId && connectionAt(row).id == *m_currentId; }
    void setDetailsShown(const QString &id, bool shown);
    bool detailsShown(const QString &id) const { return m_details.contains(id); }
    void setBusyId(const std::optional<QString> &id);
    bool isBusy(int row) const { return m_busyId && connectionAt(row).id == *m_busyId; }
    const std::optional<QString> &busyId() const { return m_busyId; }

    // "deploy · SSH 22", or "deploy@10.0.0.5:22" while the details are shown.
    QString endpointOf(const ConnectionRecord &connection) const;
    QString statusTextOf(const ConnectionRecord &connection) const;
    QString groupTextOf(const ConnectionRecord &connection) const;
    // "web-prod, Connected, deploy · SSH 22, Group: production"
    QString rowLabel(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    void refreshRow(const QString &id);
    void refreshAll();

    const WorkbenchLook &m_look;
    QList<ConnectionRecord> m_connections;
    std::optional<QString> m_currentId;
    QSet<QString> m_details;
    std::optional<QString> m_busyId;
};

} // namespace brivane::client
