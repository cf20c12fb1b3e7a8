/*
 * Keeps the id-to-group map as one JSON object stored under a single key. Names are normalised
 * when written and again when read. Entries stored in any accepted spelling therefore read back as
 * the same group.
 */
#include "model/ConnectionGroups.h"

#include "storage/KeyValueStorage.h"

#include <QJsonDocument>

namespace brivane::client {

QString ConnectionGroups::normalize(const QString &name)
{
    const QString trimmed = name.trimmed();
    // Case-sensitive, unlike the inventory's check, so "default group" in lower case stays a group
    // of its own.
    if (trimmed.isEmpty() || trimmed == QStringLiteral("默认分组") || trimmed == QLatin1String("Default group") ||
        trimmed == DEFAULT_GROUP)
        return DEFAULT_GROUP;
    return trimmed;
}

ConnectionGroups ConnectionGroups::load(const KeyValueStorage &storage)
{
    ConnectionGroups groups;
    const auto stored = storage.get(STORAGE_KEY);
    if (!stored)
        return groups;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8(), &error);
    // Corrupt text or a top-level array leaves the map empty instead of failing.
    if (error.error == QJsonParseError::NoError && document.isObject())
        groups.m_entries = document.object();
    return groups;
}

Result<void> ConnectionGroups::save(KeyValueStorage &storage) const
{
    return storage.set(STORAGE_KEY, QString::fromUtf8(QJsonDocument(m_entries).toJson(QJsonDocument::Compact)));
}

QString ConnectionGroups::groupOf(const QString &connectionId) const
{
    // A missing id reads as an empty string, which normalises to DEFAULT_GROUP.
    return normalize(m_entries.value(connectionId).toString());
}

void ConnectionGroups::assign(const QString &connectionId, const QString &name)
{
    // Overwrites any earlier entry for the same id.
    m_entries.insert(connectionId, normalize(name));
}

} // namespace brivane::client
