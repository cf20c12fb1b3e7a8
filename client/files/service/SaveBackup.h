#pragma once

#include <QString>

namespace brivane::client {

class KeyValueStorage;

// The copy of a tab's text written before a save, so that a save that fails half-way loses nothing. It
// lives only until that save succeeds, is never written for a sudo save, and is skipped above MAX_CHARS.
// A failure to write is ignored.
class SaveBackup
{
public:
    static inline const QString KEY_PREFIX = QStringLiteral("corvane_file_backup:");
    static constexpr qsizetype MAX_CHARS = 2 * 1024 * 1024;

    explicit SaveBackup(KeyValueStorage &storage) : m_storage(storage) { }

    static QString key(const QString &connectionId, const QString &path);
    // True when a record was written.
    bool write(const QString &connectionId, const QString &path, const QString &name, const QString &content,
               qint64 createdAt);
    void remove(const QString &connectionId, const QString &path);

private:
    KeyValueStorage &m_storage;
};

} // namespace brivane::client
