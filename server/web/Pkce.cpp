/*
 * Handles the S256 proof key: format checks for the challenge and the verifier, and computing a
 * challenge from a verifier. s256Challenge hashes the verifier with SHA-256 through libsodium and
 * encodes the 32 bytes as URL-safe Base64 without padding.
 */
#include "Pkce.h"

#include "core/Sodium.h"

#include <sodium.h>

#include <algorithm>

namespace brivane::server {

namespace {

bool isUrlSafeBase64Char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

} // namespace

bool isWellFormedChallenge(std::string_view challenge)
{
    return challenge.size() == ChallengeLength &&
        std::all_of(challenge.begin(), challenge.end(), isUrlSafeBase64Char);
}

bool isWellFormedVerifier(std::string_view verifier)
{
    // Unlike a challenge, a verifier may also use "." and "~" and can be 43 to 128 characters
    // long.
    return verifier.size() >= 43 && verifier.size() <= 128 &&
        std::all_of(verifier.begin(), verifier.end(),
                    [](char c) { return isUrlSafeBase64Char(c) || c == '.' || c == '~'; });
}

std::string s256Challenge(std::string_view verifier)
{
    // libsodium must be initialised before its hash and Base64 calls are used.
    ensureSodium();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(verifier.data()), verifier.size());
    const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    // For 32 bytes the encoded length is 44, which counts the terminating NUL. The resize trims
    // the string to the 43 real characters, matching ChallengeLength.
    std::string text(sodium_base64_encoded_len(sizeof digest, variant), '\0');
    sodium_bin2base64(text.data(), text.size(), digest, sizeof digest, variant);
    text.resize(text.find('\0'));
    return text;
}

} // namespace brivane::server
