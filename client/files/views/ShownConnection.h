#pragma once

#include <QString>

#include <optional>

namespace brivane::client {

class ConnectionStore;
class FileBrowserStore;

// The connection whose files the panel shows: the file browser's own connection while it is connected,
// else the current connection if connected, else the first connected one, else the first one.
std::optional<QString> shownFileConnection(const ConnectionStore &connections, const FileBrowserStore &files);
bool isConnected(const ConnectionStore &connections, const QString &connectionId);

} // namespace brivane::client
