#pragma once

#include "core/Expected.h"

#include <string>
#include <string_view>

namespace brivane::server {

inline constexpr std::size_t MaxEmailBytes = 254;
inline constexpr std::size_t MinPasswordBytes = 8;
inline constexpr std::size_t MaxPasswordBytes = 1024;
inline constexpr std::size_t MaxDisplayNameBytes = 100;

// Trimmed and in lower case, so "Ann@Example.com " and "ann@example.com" are one account.
std::string normalizedEmail(std::string_view email);

// The rules an e-mail, a new password and a display name must meet (codes::InvalidArgument otherwise).
// An e-mail is checked after normalisation; a display name is trimmed.
Expected<void> checkEmail(std::string_view normalizedEmail);
Expected<void> checkNewPassword(std::string_view password);
Expected<std::string> cleanDisplayName(std::string_view displayName);

} // namespace brivane::server
