#pragma once

namespace brivane::client {

class FileBrowserStore;
class FileService;
class TransferQueue;

// The window's one transfer queue, kept by the file browser store so that the remote panel and the local
// panel show and cancel the same transfers; finished uploads refresh the listing they landed in.
TransferQueue &sharedTransferQueue(FileBrowserStore &store, FileService &service);

} // namespace brivane::client
