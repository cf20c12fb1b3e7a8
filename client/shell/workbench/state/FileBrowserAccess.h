#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace brivane::client {

// One open file tab as the editor tab strip shows it.
struct EditorTabEntry
{
    QString key; // "{connectionId}:{path}"
    QString name;

    bool operator==(const EditorTabEntry &) const = default;
};

// What the workbench reads and calls of the file browser store: the connection whose files are shown,
// the open file tabs and the operations on them. The store decides what closing does (which tab becomes
// active, unsaved changes); the workbench only asks.
class FileBrowserAccess : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual std::optional<QString> activeConnectionId() const = 0;
    virtual QList<EditorTabEntry> openTabs() const = 0;
    virtual std::optional<QString> activeTabKey() const = 0;

    virtual void switchConnection(const QString &connectionId) = 0;
    virtual void setActiveTab(const QString &key) = 0;
    virtual void closeTab(const QString &key) = 0;
    virtual void closeTabsToLeft(const QString &key) = 0;
    virtual void closeTabsToRight(const QString &key) = 0;
    virtual void closeOtherTabs(const QString &key) = 0;
    virtual void closeAllTabs() = 0;

Q_SIGNALS:
    void changed();
};

// Until the file browser is part of the client: no tabs, and only the active connection is remembered.
class DetachedFileBrowser : public FileBrowserAccess
{
    Q_OBJECT
public:
    using FileBrowserAccess::FileBrowserAccess;

    std::optional<QString> activeConnectionId() const override { return m_activeConnectionId; }
    QList<EditorTabEntry> openTabs() const override { return {}; }
    std::optional<QString> activeTabKey() const override { return std::nullopt; }

    void switchConnection(const QString &connectionId) override;
    void setActiveTab(const QString &) override { }
    void closeTab(const QString &) override { }
    void closeTabsToLeft(const QString &) override { }
    void closeTabsToRight(const QString &) override { }
    void closeOtherTabs(const QString &) override { }
    void closeAllTabs() override { }

private:
    std::optional<QString> m_activeConnectionId;
};

} // namespace brivane::client
