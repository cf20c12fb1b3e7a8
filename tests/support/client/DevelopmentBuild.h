#pragma once

#include "profile/BuildSettings.h"

#include <QString>

namespace brivane::test {

// The build settings of a development build of the international edition, against a service and web site
// at the given base URLs.
inline client::BuildSettings developmentBuild(const QString &serviceUrl, const QString &webUrl)
{
    client::BuildSettings build;
    build.edition = QStringLiteral("international");
    build.serverUrl = serviceUrl;
    build.webUrl = webUrl;
    build.developmentBuild = true;
    return build;
}

} // namespace brivane::test
