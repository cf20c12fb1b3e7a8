#pragma once

#include "core/Expected.h"

namespace brivane::server::files {

// Envelope codes of remote file failures, next to the shared ones (codes::InvalidArgument, codes::NotFound).
namespace filecodes {
inline constexpr const char *PermissionDenied = "FILE_PERMISSION_DENIED";
inline constexpr const char *AlreadyExists = "FILE_ALREADY_EXISTS";
inline constexpr const char *NotADirectory = "FILE_NOT_A_DIRECTORY";
inline constexpr const char *IsADirectory = "FILE_IS_A_DIRECTORY";
inline constexpr const char *Failed = "FILE_OPERATION_FAILED";
// A save that named the size and time it expected found the file otherwise.
inline constexpr const char *ChangedOnHost = "FILE_CHANGED";
inline constexpr const char *LinkUnavailable = "SSH_LINK_UNAVAILABLE";
inline constexpr const char *Cancelled = "CANCELLED";
// An upload or download moved fewer bytes than the transfer floor asks for.
inline constexpr const char *TransferTooSlow = "FILE_TRANSFER_TOO_SLOW";
} // namespace filecodes

// Texts the client recognises: a failure whose message contains it may be retried with sudo.
inline constexpr const char *permissionDeniedText = "Permission denied";

} // namespace brivane::server::files
