#pragma once

#include "model/ConnectionRecord.h"
#include "session/UserProfile.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace brivane::client {

struct ThemeColors;

// The header's figures over the connection list.
struct ConnectionTally
{
    int connected = 0;
    int hosts = 0;

    int offline() const { return hosts > connected ? hosts - connected : 0; }
};

ConnectionTally tallyConnections(const QList<ConnectionRecord> &connections);

// Green while the current connection is connected, yellow while connecting, red once failed, dim otherwise.
QColor connectionStatusColor(const ThemeColors &colors, const std::optional<ConnectionRecord> &current);

// "web · deploy · SSH 22" for the current connection; without one the user's name, else e-mail, else
// `fallback`.
QString compactSubtitle(const std::optional<ConnectionRecord> &current,
                        const std::optional<UserProfile> &user, const QString &fallback);

} // namespace brivane::client
