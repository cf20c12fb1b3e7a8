#pragma once

#include "Result.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace brivane::host {

// The update facility's settings from the build-time configuration ("updater").
struct UpdaterConfig
{
    bool active = false; // carried along; the facility does not read it
    QStringList endpoints; // update manifest URL templates, tried in order
    QString pubkey; // minisign public key every update must be signed with
};

// Absent means no updates (inactive, no endpoints, no key); present, every field must have its type.
Result<UpdaterConfig> updaterConfigFromJson(const QJsonValue &value);

} // namespace brivane::host
