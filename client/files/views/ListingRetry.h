#pragma once

#include <QObject>
#include <QTimer>

namespace brivane::client {

class ConnectionStore;
class FileBrowserStore;

// Lists a connected connection's directory again after a failed listing, a few times with growing pauses
// (never right after a failed retry); then the error stays with its retry button. Acts only while enabled.
class ListingRetry : public QObject
{
    Q_OBJECT
public:
    static constexpr int FIRST_PAUSE_MS = 1500;

    ListingRetry(ConnectionStore &connections, FileBrowserStore &files, QObject *parent = nullptr);

    void setEnabled(bool enabled);
    // Whether the automatic retries are used up for that connection (the retry button is then offered).
    bool exhausted(const QString &connectionId) const;
    void setFirstPause(int milliseconds) { m_firstPauseMs = milliseconds; }

private:
    void consider();

    ConnectionStore &m_connections;
    FileBrowserStore &m_files;
    QTimer m_timer;
    QString m_pending;
    bool m_enabled = false;
    int m_firstPauseMs = FIRST_PAUSE_MS;
};

} // namespace brivane::client
