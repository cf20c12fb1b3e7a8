#include "startup/AppContext.h"

#include "assets/AssetTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace brivane::host {
namespace {

Result<QString> requiredText(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString() || value.toString().isEmpty())
        return fail(QStringLiteral("missing text \"%1\"").arg(QLatin1String(key)));
    return value.toString();
}

Result<QSize> requiredSize(const QJsonObject &object, const char *widthKey, const char *heightKey)
{
    const int width = object.value(QLatin1String(widthKey)).toInt(-1);
    const int height = object.value(QLatin1String(heightKey)).toInt(-1);
    if (width <= 0 || height <= 0)
        return fail(QStringLiteral("missing size \"%1\" × \"%2\"").arg(QLatin1String(widthKey), QLatin1String(heightKey)));
    return QSize(width, height);
}

} // namespace

Result<AppContext> materializeAppContext(const QByteArray &configText, const AssetTable &assets)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(configText, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(QStringLiteral("configuration is not a JSON object: %1").arg(parseError.errorString()));
    const QJsonObject config = document.object();

    AppContext context;
    context.assets = &assets;
    auto productName = requiredText(config, "productName");
    auto version = requiredText(config, "version");
    auto identifier = requiredText(config, "identifier");
    for (const auto *field : {&productName, &version, &identifier}) {
        if (!*field)
            return fail(field->error());
    }
    context.identity = {*productName, *version, *identifier};

    const QJsonObject window = config.value(QStringLiteral("window")).toObject();
    auto label = requiredText(window, "label");
    auto title = requiredText(window, "title");
    auto size = requiredSize(window, "width", "height");
    auto minimumSize = requiredSize(window, "minWidth", "minHeight");
    auto iconPath = requiredText(window, "icon");
    for (const QString *error : {label ? nullptr : &label.error(), title ? nullptr : &title.error(),
                                 size ? nullptr : &size.error(), minimumSize ? nullptr : &minimumSize.error(),
                                 iconPath ? nullptr : &iconPath.error()}) {
        if (error)
            return fail(QStringLiteral("window: %1").arg(*error));
    }
    context.window = {*label, *title, *size, *minimumSize, window.value(QStringLiteral("center")).toBool(true),
                      window.value(QStringLiteral("resizable")).toBool(true)};

    auto permissions = PermissionSet::fromJson(config.value(QStringLiteral("permissions")).toArray());
    if (!permissions)
        return std::move(permissions).takeError();
    context.permissions = std::move(permissions).value();

    auto updater = updaterConfigFromJson(config.value(QStringLiteral("updater")));
    if (!updater)
        return std::move(updater).takeError();
    context.updater = std::move(updater).value();

    auto iconBytes = assets.read(iconPath->toStdString());
    if (!iconBytes)
        return fail(QStringLiteral("window icon: %1").arg(iconBytes.error()));
    if (!context.icon.loadFromData(*iconBytes))
        return fail(QStringLiteral("window icon %1 is not a readable image").arg(*iconPath));
    return context;
}

} // namespace brivane::host
