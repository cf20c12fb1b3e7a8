/*
 * Hands links activated in labels and text browsers to the profile's external opener when their
 * resolved URL is external, and passes the rest to an optional callback. Both routeExternalLinks
 * variants turn off the widget's own link opening and connect its activation signal.
 */
#include "profile/ExternalLinks.h"

#include "profile/ExternalUrlScope.h"
#include "profile/RuntimeProfile.h"

#include <QLabel>
#include <QTextBrowser>

namespace brivane::client {

bool openExternalLink(const RuntimeProfile &profile, const QUrl &link, const QUrl &base)
{
    const QUrl absolute = base.isEmpty() ? link : base.resolved(link);
    if (!isExternalUrl(absolute))
        return false;
    profile.openExternalUrl(absolute.toString(QUrl::FullyEncoded));
    return true;
}

bool openExternalLink(const RuntimeProfile &profile, const QString &link, const QUrl &base)
{
    return openExternalLink(profile, QUrl(link), base);
}

void routeExternalLinks(QLabel *label, const RuntimeProfile &profile, const QUrl &base,
                        std::function<void(const QUrl &)> leftToView)
{
    label->setOpenExternalLinks(false);
    // The label is the context object, so the connection ends when the label does. The base and
    // the callback are held by value.
    QObject::connect(label, &QLabel::linkActivated, label,
                     [&profile, base, leftToView = std::move(leftToView)](const QString &link) {
                         if (!openExternalLink(profile, link, base) && leftToView)
                             leftToView(base.isEmpty() ? QUrl(link) : base.resolved(QUrl(link)));
                     });
}

void routeExternalLinks(QTextBrowser *browser, const RuntimeProfile &profile,
                        std::function<void(const QUrl &)> leftToView)
{
    browser->setOpenExternalLinks(false);
    // Otherwise the browser would also try to show every activated link as its own document.
    browser->setOpenLinks(false);
    QObject::connect(browser, &QTextBrowser::anchorClicked, browser,
                     [browser, &profile, leftToView = std::move(leftToView)](const QUrl &link) {
                         // The base is the browser's source at click time, so links resolve
                         // against the document shown at that moment.
                         if (!openExternalLink(profile, link, browser->source()) && leftToView)
                             leftToView(browser->source().resolved(link));
                     });
}

} // namespace brivane::client
