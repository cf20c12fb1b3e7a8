#pragma once

#include <QComboBox>

namespace brivane::client {

class ConnectionStore;
class FileBrowserStore;

// The connection selector of the file tabs: every connection as "{name} ({user} · SSH {port})"; choosing
// one makes it current and shows its files.
class ConnectionPicker : public QComboBox
{
    Q_OBJECT
public:
    ConnectionPicker(ConnectionStore &connections, FileBrowserStore &files, QWidget *parent = nullptr);

    // Lists the connections again with `shown` chosen.
    void render(const QString &shown);

private:
    ConnectionStore &m_connections;
    FileBrowserStore &m_files;
};

} // namespace brivane::client
