#pragma once

#include "profile/BuildSettings.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace brivane::host {
struct DesktopHostOptions;
}

namespace brivane::client {

class ApplicationRoot;
class ClientServices;

// The workspace client as the desktop host runs it: the services and the root view are made once the
// window exists, and when the window has closed the root sends its last requests, waits briefly for
// them, and goes before the services it reads.
class DesktopClient
{
public:
    using SignedInView = std::function<QWidget *(ClientServices &)>;

    DesktopClient(SignedInView signedInView, QString dataDirectory = {},
                  BuildSettings build = BuildSettings::fromBuild());
    ~DesktopClient();

    void install(host::DesktopHostOptions &options);
    // Runs once the services exist, before the root view is made (tests adjust timings here).
    void onServicesCreated(std::function<void(ClientServices &)> hook) { m_onCreated = std::move(hook); }

    ClientServices *services() const { return m_services.get(); }
    ApplicationRoot *root() const { return m_root; }

private:
    void shutDown();

    SignedInView m_signedInView;
    QString m_dataDirectory;
    BuildSettings m_build;
    std::function<void(ClientServices &)> m_onCreated;
    std::unique_ptr<ClientServices> m_services;
    ApplicationRoot *m_root = nullptr;
};

} // namespace brivane::client
