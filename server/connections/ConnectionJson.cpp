/*
 * Turns a ConnectionRecord and its link status into the API's JSON object, and builds a
 * username-at-endpoint label for messages. No credential field is written, and encrypted is always
 * false.
 */
#include "ConnectionJson.h"

#include "core/Time.h"

namespace brivane::server {

nlohmann::json connectionJson(const ConnectionRecord &record, ssh::LinkStatus status,
                              const std::string &lastError)
{
    nlohmann::json json = {{"connectionId", record.id},
                           {"connectionName", record.name},
                           {"host", record.host},
                           {"port", record.port},
                           {"username", record.username},
                           {"authType", record.authType},
                           {"status", static_cast<int>(status)},
                           {"encrypted", false},
                           {"compression", record.compression},
                           {"strictHostKeyCheck", record.strictHostKeyCheck},
                           {"jumpEnabled", record.jumpEnabled},
                           {"connectTimeout", record.connectTimeout},
                           {"keepaliveInterval", record.keepaliveInterval},
                           {"startupCommand", record.startupCommand},
                           {"createdAt", isoTimeFromMicros(record.createdAt)},
                           {"updatedAt", isoTimeFromMicros(record.updatedAt)}};
    if (!record.jumpConnectionId.empty())
        json["jumpConnectionId"] = record.jumpConnectionId;
    // A stored error is shown only for a failed or lost link, so a link in any other state does
    // not carry it.
    const bool showError = status == ssh::LinkStatus::Failed || status == ssh::LinkStatus::Disconnected;
    if (showError && !lastError.empty())
        json["lastError"] = lastError;
    return json;
}

std::string accountLabel(const ConnectionRecord &record)
{
    // The port is narrowed to 16 bits for endpointLabel; form input keeps it within 1 to 65535.
    return record.username + "@" + ssh::endpointLabel(record.host, static_cast<std::uint16_t>(record.port));
}

} // namespace brivane::server
