/*
 * Keeps the links of one URL scheme that reached the application, at launch or later, and exposes
 * them to the page through HostBridge operations and an event. setLaunchLinks() and deliver() both
 * filter texts by scheme into the current list; deliver() also emits newLinks, which
 * registerOperations() forwards to the bridge.
 */
#include "services/DeepLinkService.h"

#include "bridge/HostBridge.h"

#include <QJsonArray>
#include <QUrl>

namespace brivane::host {

DeepLinkService::DeepLinkService(QString scheme, QObject *parent)
    : QObject(parent), m_scheme(std::move(scheme))
{
}

QStringList DeepLinkService::linksOfScheme(const QStringList &texts) const
{
    QStringList links;
    for (const QString &text : texts) {
        const QUrl url(text);
        // The scheme compares without regard to case, and the original text is kept rather than
        // the parsed URL.
        if (url.isValid() && url.scheme().compare(m_scheme, Qt::CaseInsensitive) == 0)
            links.append(text);
    }
    return links;
}

void DeepLinkService::setLaunchLinks(const QStringList &links)
{
    // Replaces the current links even when none match, unlike deliver().
    m_current = linksOfScheme(links);
}

void DeepLinkService::deliver(const QStringList &links)
{
    QStringList delivered = linksOfScheme(links);
    // Input without a matching link leaves the current links in place and emits nothing.
    if (delivered.isEmpty())
        return;
    m_current = std::move(delivered);
    Q_EMIT newLinks(m_current);
}

void DeepLinkService::registerOperations(HostBridge &bridge)
{
    bridge.registerOperation(
        {QStringLiteral("deep_link.get_current"), {}, [this](const QJsonObject &) -> Result<QJsonValue> {
             // No links reads as JSON null rather than an empty array.
             if (m_current.isEmpty())
                 return QJsonValue(QJsonValue::Null);
             return QJsonValue(QJsonArray::fromStringList(m_current));
         }});

    // The scheme is declared by the desktop entry at installation; nothing is registered at run time.
    // These exist for completeness: the window's permission set does not let the page reach them.
    const QList<ArgSpec> schemeArg {{QStringLiteral("scheme"), ArgType::String}};
    const auto refuse = [](const QJsonObject &args) -> Result<QJsonValue> {
        return fail(QStringLiteral("the \"%1\" scheme is declared when the application is installed, "
                                   "not at run time")
                        .arg(args.value(QStringLiteral("scheme")).toString()));
    };
    bridge.registerOperation({QStringLiteral("deep_link.register"), schemeArg, refuse});
    bridge.registerOperation({QStringLiteral("deep_link.unregister"), schemeArg, refuse});
    bridge.registerOperation({QStringLiteral("deep_link.is_registered"), schemeArg,
                              [this](const QJsonObject &args) -> Result<QJsonValue> {
                                  const QString scheme = args.value(QStringLiteral("scheme")).toString();
                                  return QJsonValue(scheme.compare(m_scheme, Qt::CaseInsensitive) == 0);
                              }});

    // The bridge is the connection's context object, so forwarding stops once the bridge is
    // destroyed; the handlers above capture this and depend on the service living as long as the
    // bridge may call them.
    connect(this, &DeepLinkService::newLinks, &bridge, [&bridge](const QStringList &links) {
        bridge.emitEvent(QString::fromLatin1(NEW_LINKS_EVENT), QJsonArray::fromStringList(links));
    });
}

} // namespace brivane::host
