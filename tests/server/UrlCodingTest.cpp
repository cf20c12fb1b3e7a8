/*
 * Checks the URL helpers against fixed cases: query strings and form bodies split into ordered
 * name and value pairs with percent and plus decoding, percent encoding leaves only unreserved
 * characters untouched, and cookie headers split into trimmed pairs.
 */
#include "http/UrlCoding.h"

#include <gtest/gtest.h>

using namespace brivane::server;

namespace {

TEST(UrlCodingTest, queryStringsAndFormsDecode)
{
    struct Case
    {
        const char *text;
        NameValueList expected;
    };
    // '+' decodes to a space but %2B stays a literal plus. Empty segments between '&' are dropped,
    // a bare name gets an empty value and an empty name is kept. Malformed escapes (%zz, a short
    // %4, a trailing %) pass through unchanged, and only the first '=' splits name from value.
    const std::vector<Case> cases {
        {"a=1&b=x%20y", {{"a", "1"}, {"b", "x y"}}},
        {"q=a+b%2Bc", {{"q", "a b+c"}}},
        {"redirect=corvane%3A%2F%2Fauth%2Fcallback", {{"redirect", "corvane://auth/callback"}}},
        {"&&flag&=v&e=", {{"flag", ""}, {"", "v"}, {"e", ""}}},
        {"bad=%zz%4&tail=%", {{"bad", "%zz%4"}, {"tail", "%"}}},
        {"name=%E4%B8%AD", {{"name", "中"}}},
        {"eq=a=b", {{"eq", "a=b"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseQueryString(c.text), c.expected) << c.text;
}

TEST(UrlCodingTest, encodingKeepsOnlyUnreservedCharacters)
{
    EXPECT_EQ(percentEncode("AZaz09-_.~"), "AZaz09-_.~");
    EXPECT_EQ(percentEncode("a b&c=d/é"), "a%20b%26c%3Dd%2F%C3%A9");
    // The encoder escapes both '+' and '%', so decoding with the flag set still returns the exact
    // input.
    EXPECT_EQ(percentDecode(percentEncode("x+y z%"), true), "x+y z%");
}

TEST(UrlCodingTest, cookieHeadersSplitIntoPairs)
{
    // Surrounding spaces are trimmed ("abc-_ " gives "abc-_"), and pairs with no name
    // ("=nameless") or no '=' at all ("novalue") are dropped.
    EXPECT_EQ(parseCookieHeader("a=1; brivane_csrf=abc-_ ;  empty=; =nameless; novalue"),
              (NameValueList {{"a", "1"}, {"brivane_csrf", "abc-_"}, {"empty", ""}}));
}

} // namespace
