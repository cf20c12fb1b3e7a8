/*
 * Normalises e-mail addresses and checks sign-up input. Each check returns codes::InvalidArgument
 * with a message meant for a person, or an empty success.
 */
#include "AccountRules.h"

#include "core/Text.h"

namespace brivane::server {

std::string normalizedEmail(std::string_view email)
{
    return asciiLower(trimmed(email));
}

Expected<void> checkEmail(std::string_view email)
{
    const std::size_t at = email.find('@');
    // Exactly one '@' with at least one byte on each side, no space and no control character:
    // "a@b" passes, while "@b", "a@" and "a@b@c" do not.
    const bool shaped = at != std::string_view::npos && at > 0 && at + 1 < email.size() &&
        email.find('@', at + 1) == std::string_view::npos && email.find(' ') == std::string_view::npos &&
        !hasControlCharacters(email);
    if (!shaped || email.size() > MaxEmailBytes)
        return failure(codes::InvalidArgument, "Enter a valid e-mail address");
    return {};
}

Expected<void> checkNewPassword(std::string_view password)
{
    // Lengths count bytes, not characters, so eight bytes of UTF-8 may be fewer than eight
    // letters.
    if (password.size() < MinPasswordBytes)
        return failure(codes::InvalidArgument,
                       "The password must have at least " + std::to_string(MinPasswordBytes) + " characters");
    if (password.size() > MaxPasswordBytes)
        return failure(codes::InvalidArgument,
                       "The password must have at most " + std::to_string(MaxPasswordBytes) + " characters");
    return {};
}

Expected<std::string> cleanDisplayName(std::string_view displayName)
{
    // The trimmed name is checked, so outer spaces do not count toward the 100 bytes. An empty
    // name passes.
    const std::string_view name = trimmed(displayName);
    if (name.size() > MaxDisplayNameBytes || hasControlCharacters(name))
        return failure(codes::InvalidArgument,
                       "The display name must be a single line of at most " +
                           std::to_string(MaxDisplayNameBytes) + " characters");
    return std::string(name);
}

} // namespace brivane::server
