#pragma once

#include "core/Expected.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::server {

// A user's saved SSH connection: where and how to connect. It has no place for a password or a private
// key: those arrive with each connect or test call and are never stored.
struct ConnectionRecord
{
    std::string id;
    std::string userId;
    std::string name;
    std::string host;
    int port = 22;
    std::string username;
    int authType = 1; // 1 password, 2 private key
    int connectTimeout = 30; // seconds
    int keepaliveInterval = 60; // seconds, 0 = off
    std::string startupCommand; // "" = none
    bool compression = false;
    bool strictHostKeyCheck = true;
    bool jumpEnabled = false;
    std::string jumpConnectionId; // "" = none
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
};

// Every call takes the owner's user id: a record of another user is never found, changed or removed.
class ConnectionStore
{
public:
    virtual ~ConnectionStore() = default;
    // Refused with codes::LimitExceeded, nothing stored, when the user already has `maxPerUser` records.
    virtual Expected<void> insert(const ConnectionRecord &record, std::size_t maxPerUser) = 0;
    // Replaces the settings of the record `record.id` owned by `record.userId` (created time kept) and gives
    // the stored record; nothing when the user has no such record.
    virtual Expected<std::optional<ConnectionRecord>> update(const ConnectionRecord &record) = 0;
    // False when the user has no such record.
    virtual Expected<bool> remove(std::string_view userId, std::string_view id) = 0;
    virtual Expected<std::optional<ConnectionRecord>> find(std::string_view userId, std::string_view id) = 0;
    // Oldest first.
    virtual Expected<std::vector<ConnectionRecord>> list(std::string_view userId) = 0;
};

} // namespace brivane::server
