#pragma once

#include "api/ApiClient.h"
#include "api/ServiceSession.h"
#include "i18n/LanguageStore.h"
#include "profile/RuntimeProfile.h"
#include "storage/MemoryKeyValueStorage.h"

#include <QList>
#include <QUrl>

#include <memory>

namespace brivane::host {
class HostBridge;
}

namespace brivane::test {

// The client foundation wired as the app wires it, against a service and web site at the given base
// URLs (a fake or the real brivane-server), with the browser replaced by a list of opened URLs.
struct ClientHarness
{
    ClientHarness(const QString &serviceUrl, const QString &webUrl, host::HostBridge *bridge = nullptr);
    ~ClientHarness();

    client::MemoryKeyValueStorage storage;
    QList<QUrl> openedUrls;
    std::unique_ptr<client::RuntimeProfile> profile;
    std::unique_ptr<client::LanguageStore> language;
    std::unique_ptr<client::ServiceSession> session;
    std::unique_ptr<client::ApiClient> api;
};

} // namespace brivane::test
