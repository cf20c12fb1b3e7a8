/*
 * Writes a remote entry into a drag payload and reads it back. The payload starts from the entry's
 * kept fields, overwrites the known ones with the entry's current values and adds connectionId.
 * The reader rebuilds the entry through RemoteFileEntry::fromJson from that same object.
 */
#include "transfers/RemoteDragPayload.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

namespace brivane::client {

QByteArray remoteEntryPayload(const RemoteFileEntry &entry, const QString &connectionId)
{
    QJsonObject object = entry.fields;
    object.insert(QStringLiteral("name"), entry.name);
    object.insert(QStringLiteral("path"), entry.path);
    object.insert(QStringLiteral("directory"), entry.directory);
    // An unknown size is written as null, which fromJson reads back as unknown.
    object.insert(QStringLiteral("size"), entry.size ? QJsonValue(double(*entry.size)) : QJsonValue());
    object.insert(QStringLiteral("connectionId"), connectionId);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<DraggedRemoteEntry> draggedRemoteEntry(const QMimeData &mime)
{
    if (!mime.hasFormat(remoteEntryMimeType()))
        return std::nullopt;
    // JSON that does not parse, or is not an object, gives an empty object, which fails the checks
    // below.
    const QJsonObject object = QJsonDocument::fromJson(mime.data(remoteEntryMimeType())).object();
    const QString connectionId = object.value(QLatin1String("connectionId")).toString();
    const QString path = object.value(QLatin1String("path")).toString();
    if (connectionId.isEmpty() || path.isEmpty())
        return std::nullopt;
    // The rebuilt entry's fields also hold connectionId.
    return DraggedRemoteEntry {connectionId, RemoteFileEntry::fromJson(object)};
}

} // namespace brivane::client
