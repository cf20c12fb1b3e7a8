#pragma once

#include "Result.h"
#include "services/UpdaterConfig.h"

#include <QJsonValue>

namespace brivane::host {

class HostBridge;

inline constexpr char NO_UPDATE_ENDPOINTS[] = "no update endpoints are configured";

// The signed-update facility. This build carries no update source and fetches nothing: with no
// endpoints every call is refused with NO_UPDATE_ENDPOINTS.
class UpdateService
{
public:
    explicit UpdateService(UpdaterConfig config) : m_config(std::move(config)) { }

    // Refuses a configuration that could only ever install unverified or eavesdropped updates.
    Result<void> validate() const;

    Result<QJsonValue> check() const;
    Result<QJsonValue> download() const;
    Result<QJsonValue> install() const;
    Result<QJsonValue> downloadAndInstall() const;

    const UpdaterConfig &config() const { return m_config; }

private:
    Result<QJsonValue> refuse() const;

    UpdaterConfig m_config;
};

// Validates the configuration and registers "updater.check", "updater.download", "updater.install"
// and "updater.download_and_install". A failure is a failure of start-up.
Result<void> registerUpdateService(HostBridge &bridge, UpdaterConfig config);

} // namespace brivane::host
