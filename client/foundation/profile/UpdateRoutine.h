#pragma once

#include <QString>

namespace brivane::client {

class RuntimeProfile;

// The outcome of an in-app update: status "unsupported", "none", "installed" (with `version`) or
// "error" (with `message`).
struct UpdateResult
{
    QString status;
    QString version;
    QString message;
};

// Checks for a newer version through the host's update service, installs it and asks for a relaunch.
// Contacts nothing when in-app updates are not available.
UpdateResult checkAndInstallUpdate(const RuntimeProfile &profile);

} // namespace brivane::client
