#pragma once

#include "connections/WorkerPool.h"
#include "files/RemoteFilesCache.h"
#include "files/TransferPace.h"

#include <cstddef>

namespace brivane::server::files {

struct FileWorkOptions
{
    std::size_t operationThreads = 4;
    std::size_t maxQueuedOperations = 64;
    std::size_t transferThreads = 4;
    std::size_t maxQueuedTransfers = 16;
    TransferFloor transferFloor;
};

// What the file routes keep between requests: the RemoteFiles of each live link, and threads of their own
// for the blocking file work, apart from the SSH connect workers. Uploads and downloads, which run as long as
// the client sends or takes bytes, have their own pool, so a few large transfers never hold up listings and
// saves.
//
// Work still running at destruction is waited for; it may hold answers for HTTP connections and use live
// links: destroy this before the HttpServer and before the link registry.
class FileWork
{
public:
    explicit FileWork(FileWorkOptions options = {})
        : m_operations(options.operationThreads, options.maxQueuedOperations),
          m_transfers(options.transferThreads, options.maxQueuedTransfers),
          m_transferFloor(options.transferFloor)
    {
    }
    FileWork(const FileWork &) = delete;
    FileWork &operator=(const FileWork &) = delete;

    RemoteFilesCache &remoteFiles() { return m_remoteFiles; }
    WorkerPool &operations() { return m_operations; }
    WorkerPool &transfers() { return m_transfers; }
    TransferFloor transferFloor() const { return m_transferFloor; }

private:
    RemoteFilesCache m_remoteFiles; // first: outlives the work that uses it
    WorkerPool m_operations;
    WorkerPool m_transfers;
    TransferFloor m_transferFloor;
};

} // namespace brivane::server::files
