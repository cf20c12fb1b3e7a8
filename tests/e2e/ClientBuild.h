#pragma once

#include "support/ServerProcess.h"
#include "support/client/DevelopmentBuild.h"

#include <QString>

namespace brivane::test {

// The client's build settings for a development build pointed at a test service.
inline client::BuildSettings clientBuildFor(const server::testing::ServerProcess &server)
{
    return developmentBuild(QString::fromStdString(server.apiUrl()),
                            QStringLiteral("http://127.0.0.1:%1").arg(server.webPort()));
}

} // namespace brivane::test
