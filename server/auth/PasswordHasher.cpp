/*
 * Hashes and checks passwords in libsodium's argon2id string format, and offers a decoy check of
 * the same cost; each call runs ensureSodium first.
 */
#include "PasswordHasher.h"

#include "core/Random.h"
#include "core/Sodium.h"

#include <sodium.h>

namespace brivane::server {

Expected<std::string> hashPassword(std::string_view password)
{
    ensureSodium();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return failure(codes::InternalError, "not enough memory to hash the password");
    return std::string(hash);
}

bool verifyPassword(std::string_view hash, std::string_view password)
{
    ensureSodium();
    // crypto_pwhash_str_verify reads a NUL-terminated string, which a string_view does not
    // promise, so the hash is copied first.
    const std::string terminated(hash);
    return crypto_pwhash_str_verify(terminated.c_str(), password.data(), password.size()) == 0;
}

void spendPasswordCheck(std::string_view password)
{
    // Built once, on the first call, from a random password; every later call verifies against
    // this same hash.
    static const std::string dummyHash = [] {
        auto hash = hashPassword(randomUrlSafeToken(16));
        return hash ? *hash : std::string();
    }();
    (void)verifyPassword(dummyHash, password);
}

} // namespace brivane::server
