/*
 * Parses a request body as one JSON object and reads typed, bounded fields out of it. Every reader
 * returns early once a failure is recorded, and fail() keeps only the first one. A handler's many
 * reads therefore yield one message naming the first bad field. The optional readers handle an
 * absent or null value themselves and otherwise defer to the required readers, sharing their
 * checks and messages.
 */
#include "JsonBody.h"

#include <algorithm>

namespace brivane::server {

Expected<JsonBody> JsonBody::parse(std::string_view text)
{
    // With exceptions disabled, a syntax error gives a discarded value instead of throwing.
    nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return server::failure(codes::InvalidJson, "the request body is not valid JSON");
    if (!value.is_object())
        return server::failure(codes::InvalidJson, "the request body must be a JSON object");
    return JsonBody(std::move(value));
}

void JsonBody::fail(std::string_view key, std::string_view problem)
{
    // Only the first problem is kept, so later calls change nothing.
    if (!m_failure)
        m_failure = server::failure(codes::InvalidArgument, std::string(key) + ": " + std::string(problem));
}

const nlohmann::json *JsonBody::field(std::string_view key) const
{
    const auto it = m_object.find(key);
    return it == m_object.end() ? nullptr : &*it;
}

std::string JsonBody::requiredString(std::string_view key, std::size_t maxBytes, Empty empty)
{
    if (m_failure)
        return {};
    const nlohmann::json *value = field(key);
    if (!value || value->is_null()) {
        fail(key, "is required");
        return {};
    }
    if (!value->is_string()) {
        fail(key, "must be a string");
        return {};
    }
    const auto &text = value->get_ref<const std::string &>();
    if (text.empty() && empty == Empty::Refused) {
        fail(key, "must not be empty");
        return {};
    }
    // The limit counts bytes, not characters: a three-byte UTF-8 letter uses 3 of maxBytes.
    if (text.size() > maxBytes) {
        fail(key, "is longer than " + std::to_string(maxBytes) + " bytes");
        return {};
    }
    return text;
}

std::optional<std::string> JsonBody::optionalString(std::string_view key, std::size_t maxBytes)
{
    if (m_failure)
        return std::nullopt;
    const nlohmann::json *value = field(key);
    if (!value || value->is_null())
        return std::nullopt;
    // A value that is present and not null faces the required checks, but an empty string is
    // accepted.
    return requiredString(key, maxBytes, Empty::Allowed);
}

std::optional<std::string> JsonBody::takeString(std::string_view key, std::size_t maxBytes)
{
    auto text = optionalString(key, maxBytes);
    const auto it = m_object.find(key);
    // The stored string is zero-filled before clear() so its bytes do not stay in the buffer. This
    // runs even when the read failed, so a too-long or refused value is wiped as well.
    if (it != m_object.end() && it->is_string()) {
        auto &held = it->get_ref<std::string &>();
        std::fill(held.begin(), held.end(), '\0');
        held.clear();
    }
    return text;
}

std::int64_t JsonBody::requiredInteger(std::string_view key, std::int64_t min, std::int64_t max)
{
    if (m_failure)
        return 0;
    const nlohmann::json *value = field(key);
    if (!value || value->is_null()) {
        fail(key, "is required");
        return 0;
    }
    if (!value->is_number_integer()) {
        fail(key, "must be an integer");
        return 0;
    }
    // A value above INT64_MAX is held unsigned and would wrap in get<int64_t>(), so it is compared
    // as unsigned first. Example: 2^63 against a max of 100 is refused here with the range
    // message.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(max)) {
        fail(key, "must be between " + std::to_string(min) + " and " + std::to_string(max));
        return 0;
    }
    const std::int64_t number = value->get<std::int64_t>();
    if (number < min || number > max) {
        fail(key, "must be between " + std::to_string(min) + " and " + std::to_string(max));
        return 0;
    }
    return number;
}

std::int64_t JsonBody::optionalInteger(std::string_view key, std::int64_t min, std::int64_t max,
                                       std::int64_t fallback)
{
    if (m_failure)
        return fallback;
    const nlohmann::json *value = field(key);
    if (!value || value->is_null())
        return fallback;
    // Type and range problems are then reported exactly as for a required field.
    return requiredInteger(key, min, max);
}

bool JsonBody::optionalBool(std::string_view key, bool fallback)
{
    if (m_failure)
        return fallback;
    const nlohmann::json *value = field(key);
    if (!value || value->is_null())
        return fallback;
    if (!value->is_boolean()) {
        fail(key, "must be true or false");
        return fallback;
    }
    return value->get<bool>();
}

} // namespace brivane::server
