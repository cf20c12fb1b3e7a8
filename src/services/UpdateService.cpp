#include "services/UpdateService.h"

#include "bridge/HostBridge.h"

#include <QUrl>

#include <memory>

namespace brivane::host {

Result<void> UpdateService::validate() const
{
    for (const QString &endpoint : m_config.endpoints) {
        if (QUrl(endpoint).scheme() != QLatin1String("https"))
            return fail(QStringLiteral("update endpoint %1 is not an https URL").arg(endpoint));
    }
    if (!m_config.endpoints.isEmpty() && m_config.pubkey.trimmed().isEmpty())
        return fail(QStringLiteral("update endpoints are configured without a public key to verify updates"));
    return {};
}

Result<QJsonValue> UpdateService::refuse() const
{
    if (m_config.endpoints.isEmpty())
        return fail(QString::fromLatin1(NO_UPDATE_ENDPOINTS));
    return fail(QStringLiteral("this build cannot fetch updates"));
}

Result<QJsonValue> UpdateService::check() const
{
    return refuse();
}

Result<QJsonValue> UpdateService::download() const
{
    return refuse();
}

Result<QJsonValue> UpdateService::install() const
{
    return refuse();
}

Result<QJsonValue> UpdateService::downloadAndInstall() const
{
    return refuse();
}

Result<void> registerUpdateService(HostBridge &bridge, UpdaterConfig config)
{
    auto service = std::make_shared<const UpdateService>(std::move(config));
    auto valid = service->validate();
    if (!valid)
        return valid;
    const auto add = [&](const char *name, Result<QJsonValue> (UpdateService::*call)() const) {
        // The page hands back the update it was given; nothing here reads it.
        bridge.registerOperation({QString::fromLatin1(name), {}, [service, call](const QJsonObject &) {
                                      return ((*service).*call)();
                                  }});
    };
    add("updater.check", &UpdateService::check);
    add("updater.download", &UpdateService::download);
    add("updater.install", &UpdateService::install);
    add("updater.download_and_install", &UpdateService::downloadAndInstall);
    return {};
}

} // namespace brivane::host
