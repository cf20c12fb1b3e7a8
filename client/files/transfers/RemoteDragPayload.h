#pragma once

#include "service/RemoteFileRecords.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QMimeData;

namespace brivane::client {

// A remote entry dragged out of the transfer listing: its JSON with the field `connectionId` added.
inline QString remoteEntryMimeType()
{
    return QStringLiteral("application/json");
}
QByteArray remoteEntryPayload(const RemoteFileEntry &entry, const QString &connectionId);

struct DraggedRemoteEntry
{
    QString connectionId;
    RemoteFileEntry entry;
};
// Nothing unless the drag carries an object with `connectionId` and `path`.
std::optional<DraggedRemoteEntry> draggedRemoteEntry(const QMimeData &mime);

} // namespace brivane::client
