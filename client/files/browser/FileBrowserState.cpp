/*
 * Read-only lookups over the browser state: tabs by a linear scan of their keys, the active tab
 * through activeTabKey, and trees by connection id, each giving null when nothing matches.
 */
#include "browser/FileBrowserState.h"

namespace brivane::client {

const OpenFileTab *FileBrowserState::tab(const QString &key) const
{
    for (const OpenFileTab &tab : openTabs)
        if (tab.key == key)
            return &tab;
    return nullptr;
}

const OpenFileTab *FileBrowserState::activeTab() const
{
    return activeTabKey ? tab(*activeTabKey) : nullptr;
}

const ConnectionTree *FileBrowserState::tree(const QString &connectionId) const
{
    const auto it = trees.constFind(connectionId);
    return it == trees.cend() ? nullptr : &*it;
}

} // namespace brivane::client
