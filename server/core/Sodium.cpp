/*
 * Wraps the libsodium calls the server uses: one-time initialisation, SHA-256 as hex, and a
 * length-checked constant-time comparison.
 */
#include "Sodium.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>

namespace brivane::server {

void ensureSodium()
{
    // A function-local static is initialised only once, even when several threads make the first
    // call; a failed init aborts the process.
    static const bool ready = [] {
        if (sodium_init() < 0) {
            std::fputs("brivane-server: libsodium could not be initialised\n", stderr);
            std::abort();
        }
        return true;
    }();
    (void)ready;
}

std::string sha256Hex(std::string_view data)
{
    ensureSodium();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(data.data()), data.size());
    // 64 hex digits and the NUL.
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

bool constantTimeEquals(std::string_view a, std::string_view b)
{
    // Unequal lengths return at once, so timing shows only the length. Two empty strings are equal
    // without calling sodium_memcmp.
    if (a.size() != b.size())
        return false;
    if (a.empty())
        return true;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace brivane::server
