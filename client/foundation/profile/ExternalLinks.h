#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QLabel;
class QTextBrowser;

namespace brivane::client {

class RuntimeProfile;

// Link activation in the client's rich-text views, by the opener's rule: the link is resolved against the
// view's base URL, and "http", "https", "mailto" and "tel" links go to openExternalUrl (returns true).
// Any other link, such as one of the client's own pages ("/terms.html"), is left to the view (false).
bool openExternalLink(const RuntimeProfile &profile, const QUrl &link, const QUrl &base = {});
bool openExternalLink(const RuntimeProfile &profile, const QString &link, const QUrl &base = {});

// Routes the view's activated links through openExternalLink; links left to the view go to leftToView
// when given. The view no longer opens links by itself. The profile must outlive the view.
void routeExternalLinks(QLabel *label, const RuntimeProfile &profile, const QUrl &base = {},
                        std::function<void(const QUrl &)> leftToView = {});
void routeExternalLinks(QTextBrowser *browser, const RuntimeProfile &profile,
                        std::function<void(const QUrl &)> leftToView = {});

} // namespace brivane::client
