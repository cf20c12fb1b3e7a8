#pragma once

#include <QString>

namespace brivane::host {
class HostBridge;
}

namespace brivane::client {

// Whether the system keychain can keep secrets now, as the desktop host answers keychain_status.
// While it cannot, credentials and the sign-in are kept in memory for the run only.
struct KeychainStatus
{
    bool available = false;
    QString reason; // the store's own text when it is not available

    // Asks anew each time: a Secret Service that starts later in the session is seen. Outside the
    // desktop host (no bridge) there is no keychain.
    static KeychainStatus query(host::HostBridge *bridge);
};

} // namespace brivane::client
