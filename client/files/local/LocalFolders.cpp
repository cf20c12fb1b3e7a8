/*
 * Keeps the ordered list of open folders and the id of the active one. Each method emits changed
 * only when the list or the active id really changes.
 */
#include "local/LocalFolders.h"

#include <QDir>
#include <QFileInfo>

namespace brivane::client {

// A missing or stale active id gives nullptr.
const LocalFolders::Folder *LocalFolders::active() const
{
    for (const Folder &folder : m_folders)
        if (m_active && folder.id == *m_active)
            return &folder;
    return nullptr;
}

QString LocalFolders::open(const QString &path)
{
    // Paths are compared after cleaning, so "/a/b/" and "/a/./b" find the same folder.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (const Folder &folder : std::as_const(m_folders))
        if (folder.path == absolute) {
            activate(folder.id);
            return folder.id;
        }
    QString name = QFileInfo(absolute).fileName();
    // A root such as "/" has an empty file name, so the path itself becomes the tab name.
    if (name.isEmpty())
        name = absolute;
    // Ids count up from "1" and are never reused after a close.
    const QString id = QString::number(m_next++);
    m_folders.append({id, name, absolute});
    m_active = id;
    Q_EMIT changed();
    return id;
}

void LocalFolders::close(const QString &id)
{
    const qsizetype before = m_folders.size();
    m_folders.removeIf([&id](const Folder &folder) { return folder.id == id; });
    if (m_folders.size() == before)
        return;
    if (m_active == id)
        m_active = m_folders.isEmpty() ? std::nullopt : std::optional<QString>(m_folders.last().id);
    Q_EMIT changed();
}

void LocalFolders::activate(const QString &id)
{
    // An unknown id, or one that is already active, emits nothing.
    for (const Folder &folder : std::as_const(m_folders))
        if (folder.id == id && m_active != id) {
            m_active = id;
            Q_EMIT changed();
        }
}

} // namespace brivane::client
