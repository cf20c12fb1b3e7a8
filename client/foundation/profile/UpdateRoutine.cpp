/*
 * Runs one in-app update through the desktop host: check, download and install, then relaunch,
 * stopping at the first failed call. The status is "unsupported", "none", "error" with a message,
 * or "installed" with the update's version.
 */
#include "profile/UpdateRoutine.h"

#include "bridge/HostBridge.h"
#include "profile/RuntimeProfile.h"

#include <QJsonObject>

namespace brivane::client {
namespace {

UpdateResult failed(const QString &message)
{
    return {QStringLiteral("error"), {}, message};
}

} // namespace

UpdateResult checkAndInstallUpdate(const RuntimeProfile &profile)
{
    host::HostBridge *bridge = profile.hostBridge();
    if (!profile.inAppUpdatesAvailable() || !bridge)
        return {QStringLiteral("unsupported"), {}, {}};

    const auto checked = bridge->invoke(QStringLiteral("updater.check"));
    if (!checked)
        return failed(checked.error());
    // A null or undefined answer means no update is available.
    if (checked->isNull() || checked->isUndefined())
        return {QStringLiteral("none"), {}, {}};
    if (!checked->isObject())
        return failed(QStringLiteral("the update check gave an unexpected answer"));

    const QJsonObject update = checked->toObject();
    const auto installed =
        bridge->invoke(QStringLiteral("updater.download_and_install"), {{QStringLiteral("update"), update}});
    if (!installed)
        return failed(installed.error());
    const auto relaunched = bridge->invoke(QStringLiteral("process.relaunch"));
    if (!relaunched)
        return failed(relaunched.error());
    // Reached only after the relaunch call succeeds. The version is empty when the answer has
    // none.
    return {QStringLiteral("installed"), update.value(QStringLiteral("version")).toString(), {}};
}

} // namespace brivane::client
