/*
 * Tests OriginAllowList, which decides whether a URL points at one of two configured origins: the
 * service API and the web site. Each table row builds a QUrl from a UTF-8 string and compares
 * allows() with the expected flag. The rows show the rules. A plain service origin also admits its
 * secure form, its stream schemes and their secure forms on the same port. A secure origin admits
 * only its secure page and stream schemes. The web origin never admits a stream scheme. Host case
 * is ignored and default ports are filled in. Paths are not compared. Relative, empty, file and
 * other-scheme URLs are refused.
 */
#include "net/OriginAllowList.h"

#include "profile/BuildEndpoints.h"
#include "profile/RuntimeProfile.h"
#include "storage/MemoryKeyValueStorage.h"

#include <gtest/gtest.h>

namespace brivane::client {
namespace {

// One table row: a URL in UTF-8 and whether the list must admit it.
struct Case
{
    const char *url;
    bool allowed;
};

void expectTable(const OriginAllowList &list, std::initializer_list<Case> cases)
{
    // The URL is streamed into the failure message, so a failing row names itself.
    for (const Case &c : cases)
        EXPECT_EQ(list.allows(QUrl(QString::fromUtf8(c.url))), c.allowed) << c.url;
}

TEST(OriginAllowList, ProductionAdmitsTheApiOverHttpsAndWssAndTheWebSiteOverHttps)
{
    // Both production origins are secure, so no http or ws form passes. An explicit port 443
    // equals the default, but 8443 does not. A host that only starts with the API host, and a
    // different subdomain, are refused.
    expectTable(
        OriginAllowList(QStringLiteral("https://api.brivane.org"), QStringLiteral("https://brivane.org")),
        {
            {"https://api.brivane.org/api/connections", true},
            {"wss://api.brivane.org/ws/terminal", true},
            {"https://API.Brivane.ORG:443/api/user", true},
            {"wss://api.brivane.org:443/ws/terminal", true},
            {"https://brivane.org/api/corvane-server/auth/desktop-session", true},
            // No plain-text way to the secure origins.
            {"http://api.brivane.org/api/connections", false},
            {"http://api.brivane.org:443/api/connections", false},
            {"ws://api.brivane.org:443/ws/terminal", false},
            {"http://brivane.org", false},
            // The web site is no stream endpoint.
            {"wss://brivane.org/ws/terminal", false},
            {"https://api.brivane.org:8443/api", false},
            {"https://evil.example/api", false},
            {"https://api.brivane.org.evil.example/api", false},
            {"https://www.brivane.org/", false},
            {"ftp://api.brivane.org:443/", false},
            {"file:///etc/passwd", false},
            {"/api/connections", false},
            {"", false},
        });
}

TEST(OriginAllowList, DevelopmentAdmitsThePlainOriginsAndTheirSecureForms)
{
    // The plain development origins also admit https and wss on the same port. A URL with no port
    // means 80, so it does not match port 8091. A numeric loopback host does not count as the same
    // host.
    expectTable(
        OriginAllowList(QStringLiteral("http://localhost:8091"), QStringLiteral("http://localhost:3000")),
        {
            {"http://localhost:8091/api/connections", true},
            {"ws://localhost:8091/ws/terminal", true},
            {"https://localhost:8091/api/connections", true},
            {"wss://LOCALHOST:8091/ws/terminal", true},
            {"http://localhost:3000/api/corvane-server/auth/desktop-session", true},
            {"https://localhost:3000/", true},
            {"ws://localhost:3000/", false},
            {"http://localhost/api", false},
            {"http://localhost:8092/api", false},
            {"http://127.0.0.1:8091/api", false},
        });
}

TEST(OriginAllowList, DefaultPortsAreFilledIn)
{
    // A missing port is filled in as 80 for http and 443 for https. The secure form of the plain
    // origin keeps port 80, so https on its default 443 is refused. The base path does not narrow
    // what passes.
    expectTable(OriginAllowList(QStringLiteral("http://service.example/base"),
                                QStringLiteral("https://web.example:443")),
                {
                    {"http://service.example:80/base/api", true},
                    {"ws://service.example/ws/terminal", true},
                    {"ws://service.example:80/ws/terminal", true},
                    {"https://service.example:80/", true},
                    {"https://service.example/", false},
                    {"https://web.example/", true},
                    {"https://web.example:443/", true},
                    {"https://web.example:80/", false},
                });
}

TEST(OriginAllowList, FollowsTheBuildNotTheStoredServiceBaseUrl)
{
    // fromBuild uses the compiled-in endpoints, so an override stored under the server URL key
    // changes the profile's serviceBaseUrl but not the list.
    const OriginAllowList list = OriginAllowList::fromBuild();
    const BuildSettings settings = BuildSettings::fromBuild();
    EXPECT_TRUE(list.allows(QUrl(defaultServiceBaseUrl(settings) + QStringLiteral("/api/connections"))));
    EXPECT_TRUE(list.allows(QUrl(buildWebBaseUrl(settings) + QStringLiteral("/"))));

    MemoryKeyValueStorage storage;
    ASSERT_TRUE(
        storage.set(QStringLiteral("corvane_server_url"), QStringLiteral("https://elsewhere.example")).ok());
    const RuntimeProfile profile(settings, storage);
    EXPECT_FALSE(list.allows(QUrl(profile.serviceBaseUrl() + QStringLiteral("/api/connections"))));
}

} // namespace
} // namespace brivane::client
