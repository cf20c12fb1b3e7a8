/*
 * Declares the ASCII trimming, lower-casing and control-character checks.
 */
#pragma once

#include <string>
#include <string_view>

namespace brivane::server {

std::string_view trimmed(std::string_view text);
std::string asciiLower(std::string_view text);
bool hasControlCharacters(std::string_view text);

} // namespace brivane::server
