#pragma once

#include "VaultEntries.h"

#include <QHash>
#include <QString>

#include <optional>

namespace brivane::client {

class KeyValueStorage;

// What this device knows about its credentials beyond the keychain: when each was last saved or removed
// (times and deletion marks only, never a secret), and which cloud copy it last merged or stored.
class VaultLedger
{
public:
    struct Stamp
    {
        qint64 updatedAt = 0;
        bool deleted = false;
        bool operator==(const Stamp &) const = default;
    };
    // The cloud copy this device last saw: the vault record's id and revision.
    struct Seen
    {
        QString recordId;
        qint64 revision = 0;
        bool operator==(const Seen &) const = default;
    };

    explicit VaultLedger(KeyValueStorage &storage);

    std::optional<Stamp> stamp(const QString &connectionId) const;
    QHash<QString, Stamp> stamps() const;
    void setStamp(const QString &connectionId, Stamp stamp);
    // Takes the times and deletions of merged entries as this device's own.
    void adopt(const VaultEntries &entries);

    std::optional<Seen> seen() const;
    void setSeen(const Seen &seen);

private:
    void write(const QHash<QString, Stamp> &stamps);

    KeyValueStorage &m_storage;
};

} // namespace brivane::client
