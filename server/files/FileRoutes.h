#pragma once

#include "audit/AuditLog.h"
#include "files/FileWork.h"
#include "http/Router.h"
#include "ssh/LinkRegistry.h"
#include "store/ConnectionStore.h"

namespace brivane::server {

namespace audit {
inline constexpr const char *FileCreate = "FILE_CREATE";
inline constexpr const char *DirectoryCreate = "FILE_CREATE_DIRECTORY";
inline constexpr const char *FileRename = "FILE_RENAME";
inline constexpr const char *FileDelete = "FILE_DELETE";
inline constexpr const char *FileSave = "FILE_SAVE";
inline constexpr const char *FileUpload = "FILE_UPLOAD";
} // namespace audit

namespace files {

struct FileServices
{
    ConnectionStore &records;
    ssh::LinkRegistry &links;
    FileWork &work;
    AuditLog &auditLog;
};

// The file calls under /api/v1/ssh/file/, on the live link of one of the caller's connections (another user's
// connection answers as a missing record; a connection without a live link answers SSH_NOT_CONNECTED):
//   GET  tree              connectionId, path (none: the home directory)
//   GET  content           connectionId, path
//   GET  content-chunk     connectionId, path, offset, limit (UTF-16 code units)
//   POST create-file, create-directory, delete    connectionId, path, sudo
//   POST rename            connectionId, oldPath, newPath, sudo
//   POST save-content      connectionId, path, sudo; JSON body {"content"}
//   POST upload            connectionId, path; multipart/form-data whose part "file" is streamed to the host
//   GET  download          connectionId, path; the file's bytes with Content-Length, not an envelope
// Every change goes to the audit log, with "with sudo" in its detail when it was made with superuser rights.
// An upload or download that falls below the transfer floor (FileWorkOptions) ends with
// FILE_TRANSFER_TOO_SLOW.
void addFileRoutes(Router &router, FileServices services);

} // namespace files

} // namespace brivane::server
