#pragma once

#include "profile/BuildSettings.h"

namespace brivane::client {

// Built-in service addresses, used when the build leaves CORVANE_SERVER_URL / CORVANE_WEB_URL unset.
inline constexpr const char *ProductionServiceBaseUrl = "https://api.brivane.org";
inline constexpr const char *ProductionWebBaseUrl = "https://brivane.org";
inline constexpr const char *DevelopmentServiceBaseUrl = "http://localhost:8091";
inline constexpr const char *DevelopmentWebBaseUrl = "http://localhost:3000";
// What the edition rule looks for in the web and service base URLs.
inline constexpr const char *PublicWebDomain = "brivane.org";
inline constexpr const char *PublicApiHost = "api.brivane.org";

// The text without its trailing run of "/".
QString withoutTrailingSlashes(QString url);

// CORVANE_SERVER_URL (trimmed), else the built-in API base URL; never ends in "/".
QString defaultServiceBaseUrl(const BuildSettings &settings);
// CORVANE_WEB_URL (trimmed), else the built-in web site base URL; never ends in "/".
QString buildWebBaseUrl(const BuildSettings &settings);

} // namespace brivane::client
