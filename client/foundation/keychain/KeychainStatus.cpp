/*
 * Asks the desktop host whether the keychain is usable and turns its answer into a status. Having
 * no bridge and a failed call both give "unavailable" with a reason.
 */
#include "keychain/KeychainStatus.h"

#include "bridge/HostBridge.h"

#include <QJsonObject>

namespace brivane::client {

KeychainStatus KeychainStatus::query(host::HostBridge *bridge)
{
    if (!bridge)
        return {false, QStringLiteral("the keychain is only available in the desktop app")};
    auto answer = bridge->invoke(QStringLiteral("keychain_status"));
    if (!answer)
        return {false, answer.error()};
    const QJsonObject status = answer->toObject();
    // A field missing from the answer reads as false or as an empty reason.
    return {status.value(QStringLiteral("available")).toBool(),
            status.value(QStringLiteral("reason")).toString()};
}

} // namespace brivane::client
