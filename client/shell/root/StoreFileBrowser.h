#pragma once

#include "workbench/state/FileBrowserAccess.h"

namespace brivane::client {

class FileBrowserStore;
class UnsavedFilesGuard;

// The workbench's view of the file browser store. Closing tabs that hold unsaved edits asks first
// (save, discard or stay).
class StoreFileBrowser : public FileBrowserAccess
{
    Q_OBJECT
public:
    StoreFileBrowser(FileBrowserStore &store, UnsavedFilesGuard &guard);

    std::optional<QString> activeConnectionId() const override;
    QList<EditorTabEntry> openTabs() const override;
    std::optional<QString> activeTabKey() const override;

    void switchConnection(const QString &connectionId) override;
    void setActiveTab(const QString &key) override;
    void closeTab(const QString &key) override;
    void closeTabsToLeft(const QString &key) override;
    void closeTabsToRight(const QString &key) override;
    void closeOtherTabs(const QString &key) override;
    void closeAllTabs() override;

private:
    // The keys of the tabs before (`before`) or after the tab `key`, or of all others.
    enum class Side { Left, Right, Others };
    QStringList keysBeside(const QString &key, Side side) const;

    FileBrowserStore &m_store;
    UnsavedFilesGuard &m_guard;
};

} // namespace brivane::client
