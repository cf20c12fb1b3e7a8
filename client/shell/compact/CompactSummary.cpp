/*
 * Pure helpers that turn the connection list and the current connection into the compact header's
 * figures, status colour and subtitle; none of them keeps state.
 */
#include "compact/CompactSummary.h"

#include "theme/ThemePalettes.h"

namespace brivane::client {

ConnectionTally tallyConnections(const QList<ConnectionRecord> &connections)
{
    ConnectionTally tally;
    // Every record counts as a host whatever its status, so three records with one connected give
    // hosts 3, connected 1 and offline 2.
    tally.hosts = int(connections.size());
    for (const ConnectionRecord &connection : connections) {
        if (connection.status == ConnectionStatus::CONNECTED)
            ++tally.connected;
    }
    return tally;
}

QColor connectionStatusColor(const ThemeColors &colors, const std::optional<ConnectionRecord> &current)
{
    if (!current)
        return colors.textDim.color;
    switch (current->status) {
    case ConnectionStatus::CONNECTED:
        return colors.green.color;
    case ConnectionStatus::CONNECTING:
        return colors.yellow.color;
    case ConnectionStatus::FAILED:
        return colors.red.color;
    case ConnectionStatus::DISCONNECTED:
        // Disconnected falls through to the dim colour, as does a missing current connection.
        break;
    }
    return colors.textDim.color;
}

QString compactSubtitle(const std::optional<ConnectionRecord> &current,
                        const std::optional<UserProfile> &user, const QString &fallback)
{
    if (current)
        return connectionDisplayName(*current) + QStringLiteral(" · ") + connectionEndpointLabel(*current);
    if (user && !user->shownName().isEmpty())
        return user->shownName();
    return fallback;
}

} // namespace brivane::client
