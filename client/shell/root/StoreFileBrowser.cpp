/*
 * Adapts the file browser store to the workbench's FileBrowserAccess interface. Reads pass
 * straight through to the store's current state. Close requests first work out which tab keys they
 * would drop, then ask the unsaved-files guard before telling the store to close them. The store's
 * changed signal is re-emitted as the interface's own, so the workbench never needs the store
 * itself.
 */
#include "root/StoreFileBrowser.h"

#include "browser/FileBrowserStore.h"
#include "views/UnsavedFilesGuard.h"

namespace brivane::client {

StoreFileBrowser::StoreFileBrowser(FileBrowserStore &store, UnsavedFilesGuard &guard)
    : m_store(store), m_guard(guard)
{
    // Without this forwarding, workbench listeners would never learn that the store's tabs or
    // connection moved.
    connect(&store, &FileBrowserStore::changed, this, &FileBrowserAccess::changed);
}

std::optional<QString> StoreFileBrowser::activeConnectionId() const
{
    return m_store.state().activeConnectionId;
}

QList<EditorTabEntry> StoreFileBrowser::openTabs() const
{
    QList<EditorTabEntry> tabs;
    // Only each tab's key and name cross over, in the store's order.
    for (const OpenFileTab &tab : m_store.state().openTabs)
        tabs.append({tab.key, tab.name});
    return tabs;
}

std::optional<QString> StoreFileBrowser::activeTabKey() const
{
    return m_store.state().activeTabKey;
}

void StoreFileBrowser::switchConnection(const QString &connectionId)
{
    m_store.switchConnection(connectionId);
}

void StoreFileBrowser::setActiveTab(const QString &key)
{
    m_store.setActiveTab(key);
}

QStringList StoreFileBrowser::keysBeside(const QString &key, Side side) const
{
    QStringList keys;
    // passed flips once the tab `key` is met. Left keeps the tabs seen while it is false, Right
    // those after it. For tabs a, b, c and key b: Left gives [a], Right [c], Others [a, c]. A key
    // that is not open leaves passed false, so Left returns every tab and Right none.
    bool passed = false;
    for (const OpenFileTab &tab : m_store.state().openTabs) {
        if (tab.key == key) {
            passed = true;
            continue;
        }
        // (side == Left) != passed is true for Left before the key and for Right after it.
        if (side == Side::Others || (side == Side::Left) != passed)
            keys.append(tab.key);
    }
    return keys;
}

void StoreFileBrowser::closeTab(const QString &key)
{
    if (m_guard.confirmLeave({key}))
        m_store.closeTab(key);
}

void StoreFileBrowser::closeTabsToLeft(const QString &key)
{
    const QStringList keys = keysBeside(key, Side::Left);
    // When there is nothing to the left, the guard is not asked, but the store is still told to
    // close.
    if (keys.isEmpty() || m_guard.confirmLeave(keys))
        m_store.closeTabsToLeft(key);
}

void StoreFileBrowser::closeTabsToRight(const QString &key)
{
    const QStringList keys = keysBeside(key, Side::Right);
    // Same rule as the left side: the guard is skipped only when no tab lies to the right.
    if (keys.isEmpty() || m_guard.confirmLeave(keys))
        m_store.closeTabsToRight(key);
}

void StoreFileBrowser::closeOtherTabs(const QString &key)
{
    const QStringList keys = keysBeside(key, Side::Others);
    if (keys.isEmpty() || m_guard.confirmLeave(keys))
        m_store.closeOtherTabs(key);
}

void StoreFileBrowser::closeAllTabs()
{
    if (m_guard.confirmLeave())
        m_store.closeAllTabs();
}

} // namespace brivane::client
