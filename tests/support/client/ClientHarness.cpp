/*
 * Builds the client objects from development build settings, with every opened URL appended to
 * openedUrls, and tears them down in a fixed order.
 */
#include "support/client/ClientHarness.h"

#include "support/client/DevelopmentBuild.h"

namespace brivane::test {

ClientHarness::ClientHarness(const QString &serviceUrl, const QString &webUrl, host::HostBridge *bridge)
{
    const client::BuildSettings settings = developmentBuild(serviceUrl, webUrl);
    profile = std::make_unique<client::RuntimeProfile>(settings, storage, bridge, [this](const QUrl &url) {
        openedUrls.append(url);
        return true;
    });
    language = std::make_unique<client::LanguageStore>(storage, true);
    client::LanguageStore::setCurrent(language.get());
    session = std::make_unique<client::ServiceSession>(bridge, storage);
    // The API client is handed a getter over the profile rather than a fixed URL, and a reference
    // to the session.
    api = std::make_unique<client::ApiClient>([p = profile.get()] { return p->serviceBaseUrl(); },
                                              client::OriginAllowList(serviceUrl, webUrl), *session);
}

ClientHarness::~ClientHarness()
{
    // The API client goes before the session it refers to.
    api.reset();
    session.reset();
    language.reset();
}

} // namespace brivane::test
