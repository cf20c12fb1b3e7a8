#pragma once

#include "core/Expected.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace brivane::server {

// Reads the fields of a JSON object sent as a request body. The first problem is kept (failure()) and every
// read after it gives an empty value, so a handler reads all its fields and then checks once:
//
//     auto body = JsonBody::parse(request.body);
//     if (!body) return failureResponse(body.error());
//     std::string email = body->requiredString("email", 320);
//     if (auto problem = body->failure()) return failureResponse(*problem);
class JsonBody
{
public:
    enum class Empty { Allowed, Refused };

    // Fails with codes::InvalidJson unless the text is one JSON object.
    static Expected<JsonBody> parse(std::string_view text);

    std::string requiredString(std::string_view key, std::size_t maxBytes, Empty empty = Empty::Refused);
    // Absent or null gives nullopt.
    std::optional<std::string> optionalString(std::string_view key, std::size_t maxBytes);
    // Like optionalString, but the text is taken out of the body and the body's copy overwritten: for a
    // password or a key, so that the parsed body keeps no copy of it. The caller wipes the returned text.
    std::optional<std::string> takeString(std::string_view key, std::size_t maxBytes);
    std::int64_t requiredInteger(std::string_view key, std::int64_t min, std::int64_t max);
    // Absent or null gives `fallback`.
    std::int64_t optionalInteger(std::string_view key, std::int64_t min, std::int64_t max,
                                 std::int64_t fallback);
    bool optionalBool(std::string_view key, bool fallback);

    const std::optional<Failure> &failure() const { return m_failure; }
    const nlohmann::json &object() const { return m_object; }

private:
    explicit JsonBody(nlohmann::json object) : m_object(std::move(object)) { }
    void fail(std::string_view key, std::string_view problem);
    const nlohmann::json *field(std::string_view key) const;

    nlohmann::json m_object;
    std::optional<Failure> m_failure;
};

} // namespace brivane::server
