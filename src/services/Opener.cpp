#include "services/Opener.h"

#include "bridge/HostBridge.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QJsonArray>

namespace brivane::host {

bool isExternallyOpenable(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto") || scheme == QLatin1String("tel"))
        return !url.path().isEmpty();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    return false;
}

namespace {

Result<QJsonValue> openUrl(const UrlOpener &open, const QJsonObject &args)
{
    // The permission set has already narrowed the scope; this is the host's own check of the same rule.
    const QUrl url(args.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    if (!isExternallyOpenable(url))
        return fail(QStringLiteral("the opener opens only mailto:, tel:, http: and https: URLs"));
    if (!open(url))
        return fail(QStringLiteral("the system could not open the URL"));
    return QJsonValue();
}

Result<QJsonValue> revealItemsInFolders(const UrlOpener &open, const QJsonObject &args)
{
    const QJsonArray paths = args.value(QStringLiteral("paths")).toArray();
    if (paths.isEmpty())
        return fail(QStringLiteral("no path to reveal"));
    // Every path is checked before any folder opens.
    QStringList folders;
    for (const QJsonValue &path : paths) {
        const QFileInfo item(path.toString());
        if (!item.isAbsolute())
            return fail(QStringLiteral("not an absolute path: %1").arg(path.toString()));
        if (!item.exists())
            return fail(QStringLiteral("no such file or folder: %1").arg(path.toString()));
        const QString folder = item.absolutePath();
        if (!folders.contains(folder))
            folders.append(folder);
    }
    for (const QString &folder : folders) {
        if (!open(QUrl::fromLocalFile(folder)))
            return fail(QStringLiteral("the system could not open the folder %1").arg(folder));
    }
    return QJsonValue();
}

} // namespace

void registerOpener(HostBridge &bridge, UrlOpener open)
{
    if (!open)
        open = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    bridge.registerOperation({QStringLiteral("opener.open_url"),
                              {{QStringLiteral("url"), ArgType::String}},
                              [open](const QJsonObject &args) { return openUrl(open, args); }});
    bridge.registerOperation({QStringLiteral("opener.reveal_item_in_dir"),
                              {{QStringLiteral("paths"), ArgType::StringArray}},
                              [open](const QJsonObject &args) { return revealItemsInFolders(open, args); }});
}

} // namespace brivane::host
