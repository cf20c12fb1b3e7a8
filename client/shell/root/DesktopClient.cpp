/*
 * Defers making the services and root until the host asks for the client view, and tears both down
 * once, from whichever of event-loop end or destruction comes first.
 */
#include "root/DesktopClient.h"

#include "api/ApiClient.h"
#include "root/ApplicationRoot.h"
#include "root/ClientServices.h"
#include "startup/DesktopHost.h"

namespace brivane::client {

DesktopClient::DesktopClient(SignedInView signedInView, QString dataDirectory, BuildSettings build)
    : m_signedInView(std::move(signedInView)), m_dataDirectory(std::move(dataDirectory)), m_build(std::move(build))
{
}

DesktopClient::~DesktopClient()
{
    shutDown();
}

void DesktopClient::install(host::DesktopHostOptions &options)
{
    // Both callbacks capture this, so the client must outlive the host's use of them.
    options.createClientView = [this](host::HostBridge &bridge) -> QWidget * {
        m_services = std::make_unique<ClientServices>(&bridge, m_dataDirectory, m_build);
        if (m_onCreated)
            m_onCreated(*m_services);
        m_root = new ApplicationRoot(*m_services, m_signedInView);
        return m_root;
    };
    options.onEventLoopEnded = [this] { shutDown(); };
}

void DesktopClient::shutDown()
{
    // A second call finds no services and returns, which makes shutdown run once.
    if (!m_services)
        return;
    if (m_root) {
        m_root->unload();
        m_services->api().drainKeepalives();
        delete m_root;
        m_root = nullptr;
    }
    m_services.reset();
}

} // namespace brivane::client
