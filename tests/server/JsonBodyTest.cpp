/*
 * Checks JsonBody, which reads a request body as a JSON object and validates fields through typed
 * getters. parse either fails with a code and message or yields a body. Each getter records its
 * problem on the body, where failure() exposes the first one. problemOf flattens either outcome
 * into one "CODE: message" string, with empty meaning no problem.
 */
#include "http/JsonBody.h"

#include <gtest/gtest.h>

#include <functional>

using namespace brivane::server;

namespace {

// A parse error is returned before read runs. Otherwise read calls the getters, and the recorded
// failure, if any, is reported.
std::string problemOf(const std::string &text, const std::function<void(JsonBody &)> &read)
{
    auto body = JsonBody::parse(text);
    if (!body)
        return body.error().code + ": " + body.error().message;
    read(*body);
    return body->failure() ? body->failure()->code + ": " + body->failure()->message : "";
}

TEST(JsonBodyTest, fieldsAreReadWithTheirTypesAndLimits)
{
    // name is a required non-empty string of at most 5 bytes.
    const auto name = [](JsonBody &body) { body.requiredString("name", 5); };
    // note is optional: a missing field and an explicit null both yield an empty optional without
    // a problem.
    const auto note = [](JsonBody &body) { EXPECT_FALSE(body.optionalString("note", 5)); };
    const auto port = [](JsonBody &body) { body.requiredInteger("port", 1, 65535); };
    struct Case
    {
        const char *text;
        std::function<void(JsonBody &)> read;
        const char *problem;
    };
    // 18446744073709551615, the largest unsigned 64-bit value, is reported as out of range, not as
    // a type error. Fractions, numeric strings and booleans are all type errors. A valid JSON
    // string at top level is refused for not being an object, and truncated text for not being
    // JSON.
    const std::vector<Case> cases {
        {R"({"name":"abc"})", name, ""},
        {R"({"name":"abcdef"})", name, "INVALID_ARGUMENT: name: is longer than 5 bytes"},
        {R"({"name":""})", name, "INVALID_ARGUMENT: name: must not be empty"},
        {R"({"name":null})", name, "INVALID_ARGUMENT: name: is required"},
        {R"({"name":["abc"]})", name, "INVALID_ARGUMENT: name: must be a string"},
        {R"({})", note, ""},
        {R"({"note":null})", note, ""},
        {R"({"port":22})", port, ""},
        {R"({"port":0})", port, "INVALID_ARGUMENT: port: must be between 1 and 65535"},
        {R"({"port":18446744073709551615})", port, "INVALID_ARGUMENT: port: must be between 1 and 65535"},
        {R"({"port":22.5})", port, "INVALID_ARGUMENT: port: must be an integer"},
        {R"({"port":"22"})", port, "INVALID_ARGUMENT: port: must be an integer"},
        {R"({"port":true})", port, "INVALID_ARGUMENT: port: must be an integer"},
        {R"("just text")", port, "INVALID_JSON: the request body must be a JSON object"},
        {R"({"port":)", port, "INVALID_JSON: the request body is not valid JSON"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(problemOf(c.text, c.read), c.problem) << c.text;
}

// The second read fails nothing yet still returns empty, and the message stays the one for "a".
TEST(JsonBodyTest, theFirstProblemIsKept)
{
    auto body = JsonBody::parse(R"({"a":1,"b":"x"})");
    ASSERT_TRUE(body);
    EXPECT_EQ(body->requiredString("a", 10), "");
    EXPECT_EQ(body->requiredString("b", 10), "") << "reads after a problem give empty values";
    ASSERT_TRUE(body->failure());
    EXPECT_EQ(body->failure()->message, "a: must be a string");
}

} // namespace
