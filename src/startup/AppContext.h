#pragma once

#include "Result.h"
#include "bridge/PermissionSet.h"
#include "services/UpdaterConfig.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace brivane::host {

class AssetTable;

struct AppIdentity
{
    QString productName;
    QString version;
    QString identifier;
};

struct WindowConfig
{
    QString label;
    QString title;
    QSize size;
    QSize minimumSize;
    bool center = true;
    bool resizable = true;
};

// Everything the host needs from the build before it can open its window.
struct AppContext
{
    AppIdentity identity;
    WindowConfig window;
    PermissionSet permissions;
    UpdaterConfig updater;
    const AssetTable *assets = nullptr;
    QImage icon;
};

// The configuration text generated into the executable at build time.
QByteArray builtInAppConfig();

// Parses the configuration and resolves what it names in the asset table (the window icon).
Result<AppContext> materializeAppContext(const QByteArray &configText, const AssetTable &assets);

} // namespace brivane::host
