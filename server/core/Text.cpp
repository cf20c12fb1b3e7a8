/*
 * Small ASCII-only helpers for trimming, lower-casing and spotting control characters.
 */
#include "Text.h"

namespace brivane::server {

// Returns a view into the caller's text, so that text must outlive the result; all-space input
// gives an empty view.
std::string_view trimmed(std::string_view text)
{
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string asciiLower(std::string_view text)
{
    std::string lower(text);
    for (char &c : lower) {
        // Only A to Z change; bytes 0x80 and above pass through, so UTF-8 stays intact.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

bool hasControlCharacters(std::string_view text)
{
    // Tab, newline and DEL count as control characters; bytes 0x80 and above do not.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

} // namespace brivane::server
