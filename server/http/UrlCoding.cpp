/*
 * Decodes and encodes percent-escaped text, and splits query strings and Cookie header values into
 * ordered name/value pairs that findValue then searches. Malformed escapes are kept as they are,
 * and the pairs keep their order and any duplicate names.
 */
#include "UrlCoding.h"

#include "core/Text.h"

namespace brivane::server {

namespace {

// Gives 0 to 15 for a hex digit of either case and -1 for anything else, so the caller tests both
// digits with one >= 0 check.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string percentDecode(std::string_view text, bool plusAsSpace)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both digits must exist: for "%4" at the end, i + 2 equals the size, so the "%" is copied
        // as it is.
        if (c == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            // For "%41", high 4 and low 1 give 4 * 16 + 1 = 65, which is "A".
            if (high >= 0 && low >= 0) {
                decoded += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        // The "+" rule applies only outside escapes, so "%2B" still decodes to "+".
        decoded += (c == '+' && plusAsSpace) ? ' ' : c;
    }
    return decoded;
}

std::string percentEncode(std::string_view text)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~';
        if (unreserved) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            // The high nibble, then the low one: a space (0x20) becomes "%20". The unsigned char
            // keeps bytes from 0x80 up within the table.
            encoded += Hex[c >> 4];
            encoded += Hex[c & 0x0f];
        }
    }
    return encoded;
}

NameValueList parseQueryString(std::string_view text)
{
    NameValueList items;
    while (!text.empty()) {
        const std::size_t end = text.find('&');
        const std::string_view item = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view {} : text.substr(end + 1);
        // Empty items, as in "a=1&&b=2" or after a trailing "&", are skipped.
        if (item.empty())
            continue;
        // The split is at the first "=" only, so "a=b=c" gives {"a","b=c"}, and an item without
        // "=" gets an empty value.
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos)
            items.emplace_back(percentDecode(item, true), std::string());
        else
            items.emplace_back(percentDecode(item.substr(0, equals), true),
                               percentDecode(item.substr(equals + 1), true));
    }
    return items;
}

NameValueList parseCookieHeader(std::string_view text)
{
    NameValueList cookies;
    while (!text.empty()) {
        const std::size_t end = text.find(';');
        const std::string_view item = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view {} : text.substr(end + 1);
        const std::size_t equals = item.find('=');
        // Items without "=" or with an empty name are skipped; cookie values are not
        // percent-decoded.
        if (equals == std::string_view::npos || equals == 0)
            continue;
        cookies.emplace_back(std::string(trimmed(item.substr(0, equals))),
                             std::string(trimmed(item.substr(equals + 1))));
    }
    return cookies;
}

// The first exact, case-sensitive match wins; the pointer stays valid only while the list is
// unchanged.
const std::string *findValue(const NameValueList &list, std::string_view name)
{
    for (const auto &[key, value] : list) {
        if (key == name)
            return &value;
    }
    return nullptr;
}

} // namespace brivane::server
