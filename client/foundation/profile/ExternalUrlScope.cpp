/*
 * Accepts a valid URL whose scheme, ignoring case, is http, https, mailto or tel. A relative URL
 * has no scheme and is refused.
 */
#include "profile/ExternalUrlScope.h"

namespace brivane::client {

bool isExternalUrl(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto" || scheme == u"tel";
}

} // namespace brivane::client
