#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brivane::server {

using NameValueList = std::vector<std::pair<std::string, std::string>>;

// "%41" → "A"; with plusAsSpace (query strings and forms) "+" → " ". A "%" not followed by two hex digits
// is kept as it is.
std::string percentDecode(std::string_view text, bool plusAsSpace);

// Percent-encodes everything except the unreserved characters A-Z a-z 0-9 - _ . ~
std::string percentEncode(std::string_view text);

// "a=1&b=x%20y" (a query string or an application/x-www-form-urlencoded body) → {{"a","1"},{"b","x y"}}.
NameValueList parseQueryString(std::string_view text);

// A Cookie header value "a=1; b=2" → {{"a","1"},{"b","2"}}.
NameValueList parseCookieHeader(std::string_view text);

const std::string *findValue(const NameValueList &list, std::string_view name);

} // namespace brivane::server
