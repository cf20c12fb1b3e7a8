#pragma once

#include "http/JsonBody.h"
#include "store/ConnectionStore.h"

namespace brivane::server {

inline constexpr std::size_t MaxConnectionIdBytes = 64;
// The longest connect time-out, in seconds (the client's editor offers no more).
inline constexpr int MaxConnectTimeoutSeconds = 120;

// The connection test needs no name; saving one does.
enum class NameRule { Required, Optional };

// Reads the settings of a connection form (create, update, test) into a record: connectionName, host, port,
// username, authType, connectTimeout, keepaliveInterval, startupCommand, compression, strictHostKeyCheck,
// jumpEnabled and, with it, jumpConnectionId. Absent optional fields take their defaults, so a form always
// describes the whole connection. Credentials in the form are not read here.
Expected<ConnectionRecord> readConnectionForm(JsonBody &body, NameRule nameRule);

} // namespace brivane::server
