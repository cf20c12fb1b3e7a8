#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Proof key for the desktop sign-in (S256): the app keeps a random verifier and sends only its challenge,
// URL-safe Base64 without padding of the verifier's SHA-256; whoever redeems the code must show the verifier.
namespace brivane::server {

inline constexpr std::size_t ChallengeLength = 43;

// Exactly 43 characters of A-Z a-z 0-9 - _ (32 bytes of SHA-256 in URL-safe Base64 without padding).
bool isWellFormedChallenge(std::string_view challenge);
// 43 to 128 characters of A-Z a-z 0-9 - . _ ~
bool isWellFormedVerifier(std::string_view verifier);
std::string s256Challenge(std::string_view verifier);

} // namespace brivane::server
