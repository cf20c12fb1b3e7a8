/*
 * Keeps one backup record for each pair of connection and remote path in key-value storage, under
 * a key built from both. The record is compact JSON holding the connection, path, name, text and
 * creation time. A later write for the same pair goes to the same key.
 */
#include "service/SaveBackup.h"

#include "storage/KeyValueStorage.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace brivane::client {

QString SaveBackup::key(const QString &connectionId, const QString &path)
{
    // Example: connection "c1" and path "/etc/hosts" give KEY_PREFIX + "c1:/etc/hosts"; neither
    // part is escaped.
    return KEY_PREFIX + connectionId + QLatin1Char(':') + path;
}

bool SaveBackup::write(const QString &connectionId, const QString &path, const QString &name,
                       const QString &content, qint64 createdAt)
{
    // The limit counts QString UTF-16 units, not encoded bytes.
    if (content.size() > MAX_CHARS) {
        // An older, smaller copy would not be this text.
        remove(connectionId, path);
        return false;
    }
    const QJsonObject record {{QStringLiteral("connectionId"), connectionId},
                              {QStringLiteral("path"), path},
                              {QStringLiteral("name"), name},
                              {QStringLiteral("content"), content},
                              {QStringLiteral("createdAt"), double(createdAt)}};
    const QString text = QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
    // The storage's result, converted to bool, is the only signal of success.
    return bool(m_storage.set(key(connectionId, path), text));
}

void SaveBackup::remove(const QString &connectionId, const QString &path)
{
    (void)m_storage.remove(key(connectionId, path));
}

} // namespace brivane::client
