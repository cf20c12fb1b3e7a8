#pragma once

#include "Result.h"

#include <QJsonObject>
#include <QString>

namespace brivane::client {

class KeyValueStorage;

// The local arrangement of connections into groups: connection id -> group name, kept on this device
// only. Entries of removed connections stay.
class ConnectionGroups
{
public:
    static inline const QString STORAGE_KEY = QStringLiteral("corvane_connection_groups");
    static inline const QString DEFAULT_GROUP = QStringLiteral("default");

    // Trimmed; blank and the default group's names in either language become DEFAULT_GROUP. Exact
    // comparison: "default group" is a group of its own.
    static QString normalize(const QString &name);

    // A missing or unreadable map is empty.
    static ConnectionGroups load(const KeyValueStorage &storage);
    Result<void> save(KeyValueStorage &storage) const;

    // Normalised; DEFAULT_GROUP for a connection without an entry.
    QString groupOf(const QString &connectionId) const;
    void assign(const QString &connectionId, const QString &name);

    const QJsonObject &entries() const { return m_entries; }

private:
    QJsonObject m_entries;
};

} // namespace brivane::client
