#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace brivane::client {

// The local folders open as tabs in the local files panel, and which one is active. Nothing is stored:
// the folders live as long as the panel.
class LocalFolders : public QObject
{
    Q_OBJECT
public:
    struct Folder
    {
        QString id;
        QString name;
        QString path; // absolute
    };

    using QObject::QObject;

    const QList<Folder> &folders() const { return m_folders; }
    const Folder *active() const;
    std::optional<QString> activeId() const { return m_active; }

    // Appends the folder and makes it active; a folder already open is only made active again.
    QString open(const QString &path);
    // Closing the active folder activates the last one left, or none.
    void close(const QString &id);
    void activate(const QString &id);

Q_SIGNALS:
    void changed();

private:
    QList<Folder> m_folders;
    std::optional<QString> m_active;
    int m_next = 1;
};

} // namespace brivane::client
