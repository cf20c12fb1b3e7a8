#pragma once

#include <QString>

namespace brivane::client {

// The settings fixed when the client is built, exactly as given to CMake (not yet trimmed; an empty
// value means unset). Code reads them through RuntimeProfile; tests build one from any values.
struct BuildSettings
{
    QString edition; // CORVANE_EDITION
    QString serverUrl; // CORVANE_SERVER_URL: default service base URL
    QString webUrl; // CORVANE_WEB_URL: web site base URL
    QString distribution; // CORVANE_DISTRIBUTION: "mac_app_store" or "direct"
    QString updaterEnabled; // CORVANE_UPDATER_ENABLED: "true" offers in-app updates
    // BRIVANE_DEVELOPMENT_BUILD: unset URLs fall back to the local development service, not production.
    bool developmentBuild = false;

    static BuildSettings fromBuild();
};

} // namespace brivane::client
