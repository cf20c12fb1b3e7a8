/*
 * Turns JSON from the file service into the plain records declared beside them: listing entries,
 * whole directory listings, file contents, the facts a save checks against, and content chunks.
 * Each fromJson reads fields by name. A missing field or one of another type falls back to the
 * type's default, because QJsonValue conversions then give an empty string, false or 0.
 * DirectoryListing builds each of its items through RemoteFileEntry::fromJson, so every entry
 * keeps all the fields the service sent.
 */
#include "service/RemoteFileRecords.h"

#include <QJsonArray>

namespace brivane::client {

namespace {

// Gives "/" for a missing key and for an empty string alike, so a listing never carries an empty
// root, home or current path.
QString pathOr(const QJsonObject &object, const char *key)
{
    const QString value = object.value(QLatin1String(key)).toString();
    return value.isEmpty() ? QStringLiteral("/") : value;
}

} // namespace

RemoteFileEntry RemoteFileEntry::fromJson(const QJsonObject &object)
{
    RemoteFileEntry entry;
    entry.name = object.value(QLatin1String("name")).toString();
    entry.path = object.value(QLatin1String("path")).toString();
    entry.directory = object.value(QLatin1String("directory")).toBool();
    // An absent or null size stays std::nullopt, so callers can tell an unknown size from a size
    // of 0.
    const QJsonValue size = object.value(QLatin1String("size"));
    if (size.isDouble())
        entry.size = qint64(size.toDouble());
    // The whole object is kept, including the fields already copied above, so forwarding the entry
    // later passes on anything extra the service sent.
    entry.fields = object;
    return entry;
}

DirectoryListing DirectoryListing::fromJson(const QJsonValue &data)
{
    const QJsonObject object = data.toObject();
    DirectoryListing listing;
    listing.rootPath = pathOr(object, "rootPath");
    listing.homePath = pathOr(object, "homePath");
    listing.currentPath = pathOr(object, "currentPath");
    const QJsonArray items = object.value(QLatin1String("items")).toArray();
    listing.items.reserve(items.size());
    for (const QJsonValue &item : items)
        listing.items.append(RemoteFileEntry::fromJson(item.toObject()));
    return listing;
}

FileContent FileContent::fromJson(const QJsonValue &data)
{
    const QJsonObject object = data.toObject();
    FileContent content;
    content.content = object.value(QLatin1String("content")).toString();
    content.binary = object.value(QLatin1String("binary")).toBool();
    content.truncated = object.value(QLatin1String("truncated")).toBool();
    content.notUtf8 = object.value(QLatin1String("notUtf8")).toBool();
    // Unlike the optional sizes elsewhere in this file, a missing or non-numeric size here reads
    // as 0.
    content.size = qint64(object.value(QLatin1String("size")).toDouble());
    const QJsonValue modifiedAt = object.value(QLatin1String("modifiedAt"));
    if (modifiedAt.isDouble())
        content.modifiedAt = qint64(modifiedAt.toDouble());
    return content;
}

std::optional<RemoteFileFacts> RemoteFileFacts::fromJson(const QJsonValue &data)
{
    const QJsonObject object = data.toObject();
    const QJsonValue size = object.value(QLatin1String("size"));
    const QJsonValue modifiedAt = object.value(QLatin1String("modifiedAt"));
    // Both values must be JSON numbers; if either is missing, no facts are returned at all rather
    // than a record holding zeros.
    if (!size.isDouble() || !modifiedAt.isDouble())
        return std::nullopt;
    return RemoteFileFacts {qint64(size.toDouble()), qint64(modifiedAt.toDouble())};
}

ContentChunk ContentChunk::fromJson(const QJsonValue &data)
{
    const QJsonObject object = data.toObject();
    // Missing fields give an empty text and false flags.
    return {object.value(QLatin1String("content")).toString(),
            object.value(QLatin1String("truncated")).toBool(),
            object.value(QLatin1String("notUtf8")).toBool()};
}

} // namespace brivane::client
