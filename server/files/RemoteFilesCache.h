#pragma once

#include "files/RemoteFiles.h"
#include "ssh/LinkRegistry.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>

namespace brivane::server::files {

// One RemoteFiles per live link, so that the link's SFTP session is opened once and kept for later requests.
// Entries are keyed by user and connection and belong to one link object: after a reconnect the new link
// gets a new RemoteFiles, and entries whose link has closed are let go. Safe from any thread.
class RemoteFilesCache
{
public:
    RemoteFilesCache() = default;
    RemoteFilesCache(const RemoteFilesCache &) = delete;
    RemoteFilesCache &operator=(const RemoteFilesCache &) = delete;

    // The RemoteFiles of `link`, the live link of `key`.
    std::shared_ptr<RemoteFiles> forLink(const ssh::LinkKey &key, const std::shared_ptr<ssh::SshLink> &link);
    std::size_t size() const;

private:
    struct Entry
    {
        std::shared_ptr<ssh::SshLink> link;
        std::shared_ptr<RemoteFiles> files;
    };

    mutable std::mutex m_mutex;
    std::map<ssh::LinkKey, Entry> m_entries;
};

} // namespace brivane::server::files
