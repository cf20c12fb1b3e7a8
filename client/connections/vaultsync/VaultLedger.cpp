/*
 * Keeps this device's per-connection stamps (last-change time and deletion mark) and the last
 * cloud copy it saw, as two compact JSON texts in key-value storage. Nothing is cached in memory:
 * every read parses the stored text, and setStamp and adopt read all stamps, change some, and
 * rewrite the whole text. The results of storage writes are discarded.
 */
#include "VaultLedger.h"

#include "storage/KeyValueStorage.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace brivane::client {

namespace {

const QString STAMPS_KEY = QStringLiteral("corvane_vault_entry_times");
const QString SEEN_KEY = QStringLiteral("corvane_vault_seen_copy");

QJsonObject readObject(const KeyValueStorage &storage, const QString &key)
{
    const std::optional<QString> text = storage.get(key);
    // A missing or unparsable text reads as an empty object, so there are no stamps and no seen
    // copy.
    return text ? QJsonDocument::fromJson(text->toUtf8()).object() : QJsonObject();
}

} // namespace

VaultLedger::VaultLedger(KeyValueStorage &storage) : m_storage(storage)
{
}

std::optional<VaultLedger::Stamp> VaultLedger::stamp(const QString &connectionId) const
{
    const QHash<QString, Stamp> all = stamps();
    const auto it = all.constFind(connectionId);
    return it == all.cend() ? std::nullopt : std::optional<Stamp>(*it);
}

QHash<QString, VaultLedger::Stamp> VaultLedger::stamps() const
{
    QHash<QString, Stamp> all;
    const QJsonObject object = readObject(m_storage, STAMPS_KEY);
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QJsonObject each = it->toObject();
        // Times are stored as JSON doubles, which hold millisecond times exactly. A missing time
        // reads as 0 and a missing mark as false.
        all.insert(it.key(),
                   {qint64(each.value(QStringLiteral("updatedAt")).toDouble()),
                    each.value(QStringLiteral("deleted")).toBool()});
    }
    return all;
}

void VaultLedger::setStamp(const QString &connectionId, Stamp stamp)
{
    QHash<QString, Stamp> all = stamps();
    all.insert(connectionId, stamp);
    write(all);
}

void VaultLedger::adopt(const VaultEntries &entries)
{
    QHash<QString, Stamp> all = stamps();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        all.insert(it.key(), {it->updatedAt, it->deleted()});
    write(all);
}

std::optional<VaultLedger::Seen> VaultLedger::seen() const
{
    const QJsonObject object = readObject(m_storage, SEEN_KEY);
    // Without a string recordId there is no seen copy; a missing revision then reads as 0.
    if (!object.value(QStringLiteral("recordId")).isString())
        return std::nullopt;
    return Seen {object.value(QStringLiteral("recordId")).toString(),
                 qint64(object.value(QStringLiteral("revision")).toDouble())};
}

void VaultLedger::setSeen(const Seen &seen)
{
    const QJsonObject object {{QStringLiteral("recordId"), seen.recordId},
                              {QStringLiteral("revision"), double(seen.revision)}};
    (void)m_storage.set(SEEN_KEY, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

void VaultLedger::write(const QHash<QString, Stamp> &stamps)
{
    QJsonObject object;
    for (auto it = stamps.cbegin(); it != stamps.cend(); ++it) {
        QJsonObject each {{QStringLiteral("updatedAt"), double(it->updatedAt)}};
        // The mark is written only when set, and stamps() reads its absence as false, so a stamp
        // reads back unchanged.
        if (it->deleted)
            each.insert(QStringLiteral("deleted"), true);
        object.insert(it.key(), each);
    }
    (void)m_storage.set(STAMPS_KEY, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

} // namespace brivane::client
