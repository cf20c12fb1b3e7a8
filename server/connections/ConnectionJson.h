#pragma once

#include "ssh/SshTarget.h"
#include "store/ConnectionStore.h"

#include <nlohmann/json.hpp>
#include <string>

namespace brivane::server {

// The connection record as the API answers it: connectionId, connectionName, host, port, username,
// authType, status (the live link's), encrypted (always false: the record holds no secret), compression,
// strictHostKeyCheck, jumpEnabled, jumpConnectionId (only when set), connectTimeout, keepaliveInterval,
// startupCommand, createdAt, updatedAt, and lastError when the last connect failed or the link was lost.
nlohmann::json connectionJson(const ConnectionRecord &record, ssh::LinkStatus status,
                              const std::string &lastError = {});

// "user@host:port", for audit details and messages.
std::string accountLabel(const ConnectionRecord &record);

} // namespace brivane::server
