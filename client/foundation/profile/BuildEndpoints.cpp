/*
 * Works out the service and web base URLs from the build settings. An unset setting falls back to
 * the built-in development or production address, and trailing slashes are removed.
 */
#include "profile/BuildEndpoints.h"

namespace brivane::client {
namespace {

QString settingOr(const QString &setting, const char *builtIn)
{
    const QString value = setting.trimmed();
    // A setting of only spaces counts as unset. The built-in address is stripped of trailing
    // slashes too.
    return withoutTrailingSlashes(value.isEmpty() ? QString::fromLatin1(builtIn) : value);
}

} // namespace

QString withoutTrailingSlashes(QString url)
{
    qsizetype end = url.size();
    while (end > 0 && url.at(end - 1) == u'/')
        --end;
    url.truncate(end);
    return url;
}

QString defaultServiceBaseUrl(const BuildSettings &settings)
{
    return settingOr(settings.serverUrl,
                     settings.developmentBuild ? DevelopmentServiceBaseUrl : ProductionServiceBaseUrl);
}

QString buildWebBaseUrl(const BuildSettings &settings)
{
    return settingOr(settings.webUrl,
                     settings.developmentBuild ? DevelopmentWebBaseUrl : ProductionWebBaseUrl);
}

} // namespace brivane::client
