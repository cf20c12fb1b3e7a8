/*
 * Builds a desktop client whose factory creates a SignedInWorkspace from the services and the
 * workspace slots, lets the client fill the host options, then runs the host with them.
 */
#include "compact/SignedInWorkspace.h"
#include "root/DesktopClient.h"
#include "root/WorkspaceSlots.h"
#include "startup/DesktopHost.h"

using namespace brivane;

int main(int argc, char **argv)
{
    client::DesktopClient client([](client::ClientServices &services) {
        return new client::SignedInWorkspace(services, client::workspaceSlots());
    });
    host::DesktopHostOptions options;
    client.install(options);
    return host::runDesktopHost(argc, argv, std::move(options));
}
