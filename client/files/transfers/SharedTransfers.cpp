/*
 * Looks for the transfer queue among the store's direct children and creates it there on the first
 * call, so every caller gets the one queue the store owns. The uploaded handler is connected only
 * when the queue is created, so later calls never connect it a second time.
 */
#include "transfers/SharedTransfers.h"

#include "browser/FileBrowserStore.h"
#include "transfers/TransferQueue.h"

namespace brivane::client {

TransferQueue &sharedTransferQueue(FileBrowserStore &store, FileService &service)
{
    // With an empty name, any TransferQueue that is a direct child matches.
    if (auto *existing = store.findChild<TransferQueue *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    auto *queue = new TransferQueue(service, &store);
    // The store is the context object, so the connection ends with the store and the captured
    // reference never outlives it.
    QObject::connect(queue, &TransferQueue::uploaded, &store,
                     [&store](const QString &connectionId, const QString &directory) {
                         const ConnectionTree *tree = store.state().tree(connectionId);
                         // Only the listing on screen is reloaded; other folders are read again when opened.
                         if (tree && tree->currentPath == directory)
                             store.refreshDirectory(connectionId, directory);
                     });
    return *queue;
}

} // namespace brivane::client
