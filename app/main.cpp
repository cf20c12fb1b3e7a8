#include "api/ApiClient.h"
#include "root/ApplicationRoot.h"
#include "root/ClientServices.h"
#include "startup/DesktopHost.h"
#include "workbench/Workbench.h"

#include <memory>

using namespace brivane;

int main(int argc, char **argv)
{
    std::unique_ptr<client::ClientServices> services;
    client::ApplicationRoot *root = nullptr;

    host::DesktopHostOptions options;
    options.createClientView = [&](host::HostBridge &bridge) -> QWidget * {
        services = std::make_unique<client::ClientServices>(&bridge);
        root = new client::ApplicationRoot(
            *services, [](client::ClientServices &s) { return new client::Workbench(s); });
        return root;
    };
    options.onEventLoopEnded = [&] {
        if (!services)
            return;
        if (root)
            root->unload();
        services->api().drainKeepalives();
    };
    const int status = host::runDesktopHost(argc, argv, std::move(options));
    services.reset();
    return status;
}
