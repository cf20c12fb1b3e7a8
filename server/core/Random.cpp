/*
 * Makes URL-safe random tokens and version 4 UUIDs from libsodium's generator, initialising
 * libsodium first.
 */
#include "Random.h"

#include "Sodium.h"

#include <sodium.h>

#include <cstdio>
#include <vector>

namespace brivane::server {

std::string randomUrlSafeToken(std::size_t bytes)
{
    ensureSodium();
    std::vector<unsigned char> buffer(bytes);
    randombytes_buf(buffer.data(), buffer.size());
    const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    // sodium_base64_encoded_len counts a terminating NUL, and resize at the first NUL then cuts it
    // off.
    std::string text(sodium_base64_encoded_len(bytes, variant), '\0');
    sodium_bin2base64(text.data(), text.size(), buffer.data(), buffer.size(), variant);
    text.resize(text.find('\0'));
    // The raw random bytes are wiped once they are encoded; only the text is returned.
    sodium_memzero(buffer.data(), buffer.size());
    return text;
}

std::string newUuid()
{
    ensureSodium();
    unsigned char b[16];
    randombytes_buf(b, sizeof b);
    // Forces the version nibble to 4 and the top two bits of byte 8 to 10, the fixed bits of a
    // random UUID.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    // 32 hex digits, 4 dashes and the NUL.
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

} // namespace brivane::server
