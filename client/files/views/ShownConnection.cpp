/*
 * Resolves which connection the file views show and whether a connection is connected, both by
 * scanning the connection store's records in order.
 */
#include "views/ShownConnection.h"

#include "browser/FileBrowserStore.h"
#include "store/ConnectionStore.h"

namespace brivane::client {

bool isConnected(const ConnectionStore &connections, const QString &connectionId)
{
    for (const ConnectionRecord &record : connections.connections())
        if (record.id == connectionId)
            return record.status == ConnectionStatus::CONNECTED;
    // An id that isn't in the store counts as not connected.
    return false;
}

std::optional<QString> shownFileConnection(const ConnectionStore &connections, const FileBrowserStore &files)
{
    const auto &active = files.state().activeConnectionId;
    if (active && isConnected(connections, *active))
        return active;
    const auto &current = connections.state().currentConnectionId;
    if (current && isConnected(connections, *current))
        return current;
    for (const ConnectionRecord &record : connections.connections())
        if (record.status == ConnectionStatus::CONNECTED)
            return record.id;
    // Falls back to the first record even when it is disconnected, so nullopt means there are no
    // connections at all.
    if (!connections.connections().isEmpty())
        return connections.connections().first().id;
    return std::nullopt;
}

} // namespace brivane::client
