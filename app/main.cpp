#include "root/DesktopClient.h"
#include "root/WorkspaceSlots.h"
#include "startup/DesktopHost.h"
#include "workbench/Workbench.h"

using namespace brivane;

int main(int argc, char **argv)
{
    client::DesktopClient client(
        [](client::ClientServices &services) { return new client::Workbench(services, client::workspaceSlots()); });
    host::DesktopHostOptions options;
    client.install(options);
    return host::runDesktopHost(argc, argv, std::move(options));
}
