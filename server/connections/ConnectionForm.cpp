/*
 * Reads a connection form from a parsed JSON body and validates it into a ConnectionRecord. All
 * fields are read first, with their byte limits, ranges and defaults, and the body's failure is
 * returned if one is set. Then the name, host and username are trimmed and checked, and a blank
 * startup command is emptied.
 */
#include "ConnectionForm.h"

#include "core/Text.h"

namespace brivane::server {

namespace {

constexpr std::size_t MaxNameBytes = 255;
constexpr std::size_t MaxHostBytes = 255;
constexpr std::size_t MaxUsernameBytes = 255;
constexpr std::size_t MaxStartupCommandBytes = 8 * 1024;

bool hasSpaceOrControl(std::string_view text)
{
    for (unsigned char c : text) {
        // Bytes up to 0x20 cover the control characters and space, 0x7f is DEL; bytes of 0x80 and
        // above pass, so UTF-8 host names are kept.
        if (c <= 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

Failure invalid(std::string text)
{
    return failure(codes::InvalidArgument, std::move(text));
}

} // namespace

Expected<ConnectionRecord> readConnectionForm(JsonBody &body, NameRule nameRule)
{
    ConnectionRecord record;
    const std::string name = body.requiredString("connectionName", MaxNameBytes,
                                                 nameRule == NameRule::Required ? JsonBody::Empty::Refused
                                                                                : JsonBody::Empty::Allowed);
    const std::string host = body.requiredString("host", MaxHostBytes);
    const std::string username = body.requiredString("username", MaxUsernameBytes);
    // Defaults: port 22, authType 1, connectTimeout 30 s, keepaliveInterval 60 s (0 allowed),
    // compression off, strictHostKeyCheck on.
    record.port = static_cast<int>(body.optionalInteger("port", 1, 65535, 22));
    record.authType = static_cast<int>(body.optionalInteger("authType", 1, 2, 1));
    record.connectTimeout =
        static_cast<int>(body.optionalInteger("connectTimeout", 1, MaxConnectTimeoutSeconds, 30));
    record.keepaliveInterval = static_cast<int>(body.optionalInteger("keepaliveInterval", 0, 3600, 60));
    record.startupCommand = body.optionalString("startupCommand", MaxStartupCommandBytes).value_or("");
    record.compression = body.optionalBool("compression", false);
    record.strictHostKeyCheck = body.optionalBool("strictHostKeyCheck", true);
    record.jumpEnabled = body.optionalBool("jumpEnabled", false);
    // jumpConnectionId is read only with jumpEnabled set, so an id sent with the jump host off is
    // ignored.
    if (record.jumpEnabled)
        record.jumpConnectionId = body.requiredString("jumpConnectionId", MaxConnectionIdBytes);
    if (const auto &problem = body.failure())
        return *problem;

    record.name = std::string(trimmed(name));
    record.host = std::string(trimmed(host));
    record.username = std::string(trimmed(username));
    // Checked after trimming: a name of only spaces counts as empty.
    if (nameRule == NameRule::Required && record.name.empty())
        return invalid("connectionName: must not be empty");
    if (hasControlCharacters(record.name))
        return invalid("connectionName: must not contain control characters");
    if (record.host.empty())
        return invalid("host: must not be empty");
    if (hasSpaceOrControl(record.host))
        return invalid("host: must be a host name or an address, without spaces");
    if (record.username.empty())
        return invalid("username: must not be empty");
    if (hasControlCharacters(record.username))
        return invalid("username: must not contain control characters");
    if (record.startupCommand.find('\0') != std::string::npos)
        return invalid("startupCommand: must not contain NUL characters");
    // A command of only whitespace is stored empty; any other is kept untrimmed.
    if (trimmed(record.startupCommand).empty())
        record.startupCommand.clear();
    return record;
}

} // namespace brivane::server
