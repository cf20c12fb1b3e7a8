#pragma once

#include "model/ConnectionRecord.h"

#include <QList>
#include <QObject>

#include <optional>

namespace brivane::client {

class ConnectionStore;
class FileBrowserAccess;
class WorkbenchLayout;

// The connection the file views should show: the current one if it is CONNECTED, else the first
// CONNECTED one, else the first one, else none.
std::optional<QString> preferredConnectionId(const QList<ConnectionRecord> &connections,
                                             const std::optional<QString> &currentConnectionId);

// While the "files" or "sftp" tab is active, keeps a current connection and points the file browser at
// the preferred connection, re-checking whenever the tab, the connections, the current connection or
// the file browser's connection change.
class ConnectionFollower : public QObject
{
    Q_OBJECT
public:
    ConnectionFollower(ConnectionStore &connections, FileBrowserAccess &files, const WorkbenchLayout &layout,
                       QObject *parent = nullptr);

private:
    void follow();

    ConnectionStore &m_connections;
    FileBrowserAccess &m_files;
    const WorkbenchLayout &m_layout;
    bool m_following = false;
};

} // namespace brivane::client
