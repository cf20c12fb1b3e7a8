#pragma once

#include "assets/AssetTable.h"
#include "bridge/PermissionSet.h"
#include "startup/AppContext.h"

namespace brivane::test {

// The permission set the real window gets from the configuration built into the executable.
inline host::PermissionSet windowPermissions()
{
    auto context = host::materializeAppContext(host::builtInAppConfig(), host::AssetTable::builtIn());
    return context ? context->permissions : host::PermissionSet {};
}

} // namespace brivane::test
