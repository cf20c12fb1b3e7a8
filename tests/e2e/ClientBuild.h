#pragma once

#include "profile/BuildSettings.h"
#include "support/ServerProcess.h"

#include <QString>

namespace brivane::test {

// The client's build settings for a development build pointed at a test service.
inline client::BuildSettings clientBuildFor(const server::testing::ServerProcess &server)
{
    client::BuildSettings build;
    build.edition = QStringLiteral("international");
    build.serverUrl = QString::fromStdString(server.apiUrl());
    build.webUrl = QStringLiteral("http://127.0.0.1:%1").arg(server.webPort());
    build.developmentBuild = true;
    return build;
}

} // namespace brivane::test
