#pragma once

#include "core/Expected.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brivane::server {

inline constexpr int UserStatusActive = 1;

struct UserRecord
{
    std::string id;
    std::string email; // normalised (trimmed, lower case) before it reaches the store
    std::string displayName;
    std::string passwordHash; // argon2id string from libsodium, never the password
    int status = UserStatusActive;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
};

// Failure code of insert() when the e-mail already belongs to an account.
inline constexpr const char *EmailTaken = "EMAIL_TAKEN";

class UserStore
{
public:
    virtual ~UserStore() = default;
    virtual Expected<void> insert(const UserRecord &user) = 0;
    virtual Expected<std::optional<UserRecord>> findByEmail(std::string_view email) = 0;
    virtual Expected<std::optional<UserRecord>> findById(std::string_view id) = 0;
};

} // namespace brivane::server
