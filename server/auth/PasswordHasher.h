#pragma once

#include "core/Expected.h"

#include <string>
#include <string_view>

namespace brivane::server {

// argon2id through libsodium, with its "interactive" cost (64 MiB, a fraction of a second): the hash string
// carries its own salt and parameters.
Expected<std::string> hashPassword(std::string_view password);
bool verifyPassword(std::string_view hash, std::string_view password);

// Costs what verifyPassword() costs, so a sign-in for an unknown e-mail takes as long as one for a known
// e-mail with a wrong password.
void spendPasswordCheck(std::string_view password);

} // namespace brivane::server
