#include "files/RemoteFilesCache.h"

#include <vector>

namespace brivane::server::files {

std::shared_ptr<RemoteFiles> RemoteFilesCache::forLink(const ssh::LinkKey &key,
                                                       const std::shared_ptr<ssh::SshLink> &link)
{
    // Released after the lock: the last owner of a closed link waits for its thread to end.
    std::vector<Entry> released;
    std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const bool replaced = it->first == key && it->second.link != link;
        if (replaced || !it->second.link->isAlive()) {
            released.push_back(std::move(it->second));
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    Entry &entry = m_entries[key];
    if (!entry.files)
        entry = Entry {link, std::make_shared<RemoteFiles>(link)};
    return entry.files;
}

std::size_t RemoteFilesCache::size() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

} // namespace brivane::server::files
