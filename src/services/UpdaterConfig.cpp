#include "services/UpdaterConfig.h"

#include <QJsonArray>
#include <QJsonObject>

namespace brivane::host {

Result<UpdaterConfig> updaterConfigFromJson(const QJsonValue &value)
{
    UpdaterConfig config;
    if (value.isUndefined() || value.isNull())
        return config;
    if (!value.isObject())
        return fail(QStringLiteral("updater: expected an object"));
    const QJsonObject object = value.toObject();

    const QJsonValue active = object.value(QStringLiteral("active"));
    if (!active.isUndefined() && !active.isBool())
        return fail(QStringLiteral("updater: \"active\" must be true or false"));
    config.active = active.toBool(false);

    const QJsonValue endpoints = object.value(QStringLiteral("endpoints"));
    if (!endpoints.isUndefined() && !endpoints.isArray())
        return fail(QStringLiteral("updater: \"endpoints\" must be a list of URLs"));
    for (const QJsonValue &endpoint : endpoints.toArray()) {
        if (!endpoint.isString())
            return fail(QStringLiteral("updater: \"endpoints\" must be a list of URLs"));
        config.endpoints.append(endpoint.toString());
    }

    const QJsonValue pubkey = object.value(QStringLiteral("pubkey"));
    if (!pubkey.isUndefined() && !pubkey.isString())
        return fail(QStringLiteral("updater: \"pubkey\" must be a text"));
    config.pubkey = pubkey.toString();
    return config;
}

} // namespace brivane::host
