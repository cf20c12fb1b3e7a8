/*
 * Tests RuntimeProfile, which combines BuildSettings, a key-value store and an optional host
 * bridge. From them it yields the client's base URLs, edition and update flags, page URLs and the
 * opening of external URLs. Each table row builds fresh settings from developmentSettings() and a
 * fresh MemoryKeyValueStorage, so no row sees another's stored values. OpenExternalUrlTest injects
 * a browser-open callback and, when given a bridge, a fake host opener. It records every URL each
 * side receives, together with the Qt warnings emitted meanwhile.
 */
#include "profile/RuntimeProfile.h"

#include "bridge/HostBridge.h"
#include "storage/MemoryKeyValueStorage.h"

#include <QJsonObject>

#include <gtest/gtest.h>

// Defined in Qt's namespace so that gtest finds it by argument-dependent lookup and prints QString
// values as quoted text in failed EXPECT_EQ messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace brivane::client {
namespace {

// Key under which RuntimeProfile keeps a service base URL that overrides the build default; the
// tests seed and inspect it directly.
const QString ServerUrlKey = QStringLiteral("corvane_server_url");
// Service base URL a development build uses when no server URL is configured, as the first row of
// the base URL test shows.
const QString DevelopmentApi = QStringLiteral("http://localhost:8091");

// International edition, development mode, no URLs set, so the built-in development addresses
// apply; tests change single fields from here.
BuildSettings developmentSettings()
{
    BuildSettings settings;
    settings.edition = QStringLiteral("international");
    settings.developmentBuild = true;
    return settings;
}

// Console warnings of the code under test, collected while an instance lives.
class WarningLog
{
public:
    // The shared list is cleared first because it is static and would otherwise carry lines of an
    // earlier instance. The previous handler is kept so the destructor can put it back.
    WarningLog() { s_lines.clear(), m_previous = qInstallMessageHandler(&collect); }
    ~WarningLog() { qInstallMessageHandler(m_previous); }
    const QStringList &lines() const { return s_lines; }

private:
    // Static because qInstallMessageHandler takes a plain function pointer, which is also why the
    // lines live in a static member. Only warnings are kept.
    static void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtWarningMsg)
            s_lines << message;
    }
    // Shared by every instance, so two logs alive at once would clear and fill the same list.
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

// Storage whose writes always fail, as a full disk would make them.
class RefusingStorage final : public KeyValueStorage
{
public:
    // Reads always find nothing, so a profile built on it starts from the build defaults.
    std::optional<QString> get(const QString &) const override { return std::nullopt; }
    Result<void> set(const QString &, const QString &) override { return fail(QStringLiteral("disk full")); }
    Result<void> remove(const QString &) override { return fail(QStringLiteral("disk full")); }
};

TEST(RuntimeProfile, BaseUrlsComeFromTheBuildSettingsOrTheBuiltInAddresses)
{
    struct Case
    {
        const char *name;
        bool developmentBuild;
        QString serverUrl;
        QString webUrl;
        QString expectedService;
        QString expectedWeb;
    };
    // Blank strings count as unset. Configured URLs are trimmed and lose every trailing slash; for
    // example, "/v2///" ends as "/v2". Without a configured URL the development flag picks the
    // default pair.
    const Case cases[] = {
        {"development defaults", true, {}, {}, DevelopmentApi, "http://localhost:3000"},
        {"production defaults", false, {}, {}, "https://api.brivane.org", "https://brivane.org"},
        {"blank settings are unset", false, " \t", "  ", "https://api.brivane.org", "https://brivane.org"},
        {"trimmed, every trailing slash removed", true, "  https://api.example.com/v2///  ",
         " https://example.com/ ", "https://api.example.com/v2", "https://example.com"},
    };
    for (const Case &c : cases) {
        BuildSettings settings = developmentSettings();
        settings.developmentBuild = c.developmentBuild;
        settings.serverUrl = c.serverUrl;
        settings.webUrl = c.webUrl;
        MemoryKeyValueStorage storage;
        const RuntimeProfile profile(settings, storage);
        EXPECT_EQ(profile.defaultServiceBaseUrl(), c.expectedService) << c.name;
        // With nothing stored, the current service base URL equals the default.
        EXPECT_EQ(profile.serviceBaseUrl(), c.expectedService) << c.name;
        EXPECT_EQ(profile.webBaseUrl(), c.expectedWeb) << c.name;
    }
}

TEST(RuntimeProfile, StartsFromTheStoredServiceBaseUrlWhenItIsNotEmpty)
{
    // Only a stored non-empty value overrides the default. A stored empty string acts as if
    // absent. Any other value, spaces and trailing slash included, is used without normalising,
    // while the default stays the build value.
    const struct
    {
        std::optional<QString> stored;
        QString expected;
    } cases[] = {
        {std::nullopt, DevelopmentApi},
        {QString(""), DevelopmentApi},
        // Used exactly as stored.
        {QStringLiteral(" https://other.example/base/ "), QStringLiteral(" https://other.example/base/ ")},
    };
    for (const auto &c : cases) {
        MemoryKeyValueStorage storage;
        if (c.stored) {
            ASSERT_TRUE(storage.set(ServerUrlKey, *c.stored).ok());
        }
        const RuntimeProfile profile(developmentSettings(), storage);
        EXPECT_EQ(profile.serviceBaseUrl(), c.expected) << c.stored.value_or("(absent)").toStdString();
        EXPECT_EQ(profile.defaultServiceBaseUrl(), DevelopmentApi);
    }
}

TEST(RuntimeProfile, SetServiceBaseUrlStoresOnlyAnOverrideOfTheDefault)
{
    // setServiceBaseUrl trims and strips trailing slashes, then stores the result only if it
    // differs from the default. Blank input, or input equal to the default after normalising,
    // removes the stored key instead.
    const struct
    {
        QString given;
        QString expected;
        std::optional<QString> stored;
    } cases[] = {
        {QStringLiteral("https://other.example///"), QStringLiteral("https://other.example"),
         QStringLiteral("https://other.example")},
        {QStringLiteral("  https://other.example/api/ \n"), QStringLiteral("https://other.example/api"),
         QStringLiteral("https://other.example/api")},
        {QStringLiteral("   "), DevelopmentApi, std::nullopt},
        {QString(), DevelopmentApi, std::nullopt},
        {DevelopmentApi, DevelopmentApi, std::nullopt},
        {DevelopmentApi + QStringLiteral("/"), DevelopmentApi, std::nullopt},
    };
    for (const auto &c : cases) {
        MemoryKeyValueStorage storage;
        // Every row starts from an older override, so its removal is observable.
        ASSERT_TRUE(storage.set(ServerUrlKey, QStringLiteral("https://previous.example")).ok());
        RuntimeProfile profile(developmentSettings(), storage);
        ASSERT_TRUE(profile.setServiceBaseUrl(c.given).ok());
        EXPECT_EQ(profile.serviceBaseUrl(), c.expected) << c.given.toStdString();
        EXPECT_EQ(storage.get(ServerUrlKey), c.stored) << c.given.toStdString();
        // What the next start of the client sees.
        EXPECT_EQ(RuntimeProfile(developmentSettings(), storage).serviceBaseUrl(), c.expected);
    }
}

TEST(RuntimeProfile, SetServiceBaseUrlReportsAStorageFailureButStillSwitches)
{
    // The refusal's text comes back unchanged as the error, yet the in-memory URL still switches
    // to the new value.
    RefusingStorage storage;
    RuntimeProfile profile(developmentSettings(), storage);
    const auto result = profile.setServiceBaseUrl(QStringLiteral("https://other.example"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), QStringLiteral("disk full"));
    EXPECT_EQ(profile.serviceBaseUrl(), QStringLiteral("https://other.example"));
}

TEST(RuntimeProfile, WebPagesLiveAtTheRootOfTheWebOrigin)
{
    // desktopAuthPageUrl keeps only the scheme, host and port of the web base URL and drops its
    // path. The tag zh-CN adds a /zh prefix; en-US and an empty tag add none. The redirect
    // parameter carries the auth callback, form-encoded.
    const struct
    {
        QString webUrl;
        QString actual;
        QString expected;
    } cases[] = {
        {{},
         {},
         QStringLiteral("http://localhost:3000/desktop-auth?redirect=corvane%3A%2F%2Fauth%2Fcallback")},
        {{},
         QStringLiteral("zh-CN"),
         QStringLiteral("http://localhost:3000/zh/desktop-auth?redirect=corvane%3A%2F%2Fauth%2Fcallback")},
        {QStringLiteral("https://web.example:8443/portal/app/"), QStringLiteral("en-US"),
         QStringLiteral("https://web.example:8443/desktop-auth?redirect=corvane%3A%2F%2Fauth%2Fcallback")},
    };
    for (const auto &c : cases) {
        BuildSettings settings = developmentSettings();
        settings.webUrl = c.webUrl;
        MemoryKeyValueStorage storage;
        const RuntimeProfile profile(settings, storage);
        EXPECT_EQ(profile.desktopAuthPageUrl(c.actual), c.expected);
    }
}

TEST(RuntimeProfile, DesktopAuthPageCarriesTheRequestIdAndItsChallengeFormEncoded)
{
    // request_id is form-encoded: a space becomes +, while +, &, =, /, ~ and the UTF-8 bytes of é
    // are percent-encoded. A language of plain zh adds no prefix here. A given code challenge
    // follows the request id unchanged, with method S256.
    MemoryKeyValueStorage storage;
    const RuntimeProfile profile(developmentSettings(), storage);
    EXPECT_EQ(profile.desktopAuthPageUrl(QStringLiteral("en-US"), QStringLiteral("5f0c-11")),
              QStringLiteral("http://localhost:3000/desktop-auth?redirect=corvane%3A%2F%2Fauth%2Fcallback"
                             "&request_id=5f0c-11"));
    EXPECT_EQ(profile.desktopAuthPageUrl(QStringLiteral("zh"), QStringLiteral("a b+c&d=e/é~")),
              QStringLiteral("http://localhost:3000/desktop-auth?redirect=corvane%3A%2F%2Fauth%2Fcallback"
                             "&request_id=a+b%2Bc%26d%3De%2F%C3%A9%7E"));
    EXPECT_EQ(profile.desktopAuthPageUrl(QStringLiteral("en-US"), QStringLiteral("5f0c-11"),
                                         QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM")),
              QStringLiteral("http://localhost:3000/desktop-auth?redirect=corvane%3A%2F%2Fauth%2Fcallback"
                             "&request_id=5f0c-11&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"
                             "&code_challenge_method=S256"));
}

TEST(RuntimeProfile, WebPageUrlPrefixesChinesePagesAndTagsTheSource)
{
    // webPageUrl keeps the given path and appends the source tag. The portal path of the web base
    // URL is dropped, and zh-CN again adds the /zh prefix.
    BuildSettings settings = developmentSettings();
    settings.webUrl = QStringLiteral("https://web.example/portal");
    MemoryKeyValueStorage storage;
    const RuntimeProfile profile(settings, storage);
    const struct
    {
        QString language;
        QString path;
        QString expected;
    } cases[] = {
        {QStringLiteral("zh-CN"), QStringLiteral("/"),
         QStringLiteral("https://web.example/zh/?source=corvane-client")},
        {QStringLiteral("en-US"), QStringLiteral("/"),
         QStringLiteral("https://web.example/?source=corvane-client")},
        {QStringLiteral("en-US"), QStringLiteral("/settings"),
         QStringLiteral("https://web.example/settings?source=corvane-client")},
        {QStringLiteral("zh-CN"), QStringLiteral("/privacy-policy"),
         QStringLiteral("https://web.example/zh/privacy-policy?source=corvane-client")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(profile.webPageUrl(c.language, c.path), c.expected)
            << c.language.toStdString() << c.path.toStdString();
}

TEST(RuntimeProfile, EditionRule)
{
    // In a development build, the edition string decides after trimming and ignoring case, so "
    // INTL " counts as international while cn and empty do not. A production build, or a server or
    // web URL on the production domain, makes cn international as well.
    const struct
    {
        QString edition;
        bool developmentBuild;
        QString serverUrl;
        QString webUrl;
        bool international;
    } cases[] = {
        {QStringLiteral("international"), true, {}, {}, true},
        {QStringLiteral(" INTL "), true, {}, {}, true},
        {QStringLiteral("cn"), true, {}, {}, false},
        {{}, true, {}, {}, false},
        {QStringLiteral("cn"), false, {}, {}, true},
        {QStringLiteral("cn"), true, {}, QStringLiteral("https://www.brivane.org"), true},
        {QStringLiteral("cn"), true, QStringLiteral("https://api.brivane.org/v1"), {}, true},
    };
    for (const auto &c : cases) {
        BuildSettings settings = developmentSettings();
        settings.edition = c.edition;
        settings.developmentBuild = c.developmentBuild;
        settings.serverUrl = c.serverUrl;
        settings.webUrl = c.webUrl;
        MemoryKeyValueStorage storage;
        EXPECT_EQ(RuntimeProfile(settings, storage).isInternationalEdition(), c.international)
            << c.edition.toStdString() << c.serverUrl.toStdString() << c.webUrl.toStdString();
    }
}

TEST(RuntimeProfile, InAppUpdatesNeedTheDesktopHostTheUpdaterAndADirectDistribution)
{
    // Updates need all three: a bridge, updaterEnabled equal to true after trimming and ignoring
    // case ("yes" fails), and a distribution other than the app store one. An empty or unknown
    // distribution passes like direct.
    const struct
    {
        bool desktop;
        QString updaterEnabled;
        QString distribution;
        bool available;
    } cases[] = {
        {true, QStringLiteral(" TRUE "), {}, true},
        {true, QStringLiteral("true"), QStringLiteral("direct"), true},
        {true, QStringLiteral("true"), QStringLiteral("elsewhere"), true},
        {true, QStringLiteral("true"), QStringLiteral(" Mac_App_Store "), false},
        {true, {}, {}, false},
        {true, QStringLiteral("yes"), {}, false},
        {false, QStringLiteral("true"), {}, false},
    };
    // One bridge serves every row; passing a null pointer in its place makes the profile a
    // non-desktop host.
    host::HostBridge bridge;
    for (const auto &c : cases) {
        BuildSettings settings = developmentSettings();
        settings.updaterEnabled = c.updaterEnabled;
        settings.distribution = c.distribution;
        MemoryKeyValueStorage storage;
        const RuntimeProfile profile(settings, storage, c.desktop ? &bridge : nullptr);
        EXPECT_EQ(profile.isDesktopHost(), c.desktop);
        EXPECT_EQ(profile.inAppUpdatesAvailable(), c.available)
            << c.desktop << c.updaterEnabled.toStdString() << c.distribution.toStdString();
    }
}

TEST(RuntimeProfile, ThisBuildIsInternationalWithoutInAppUpdates)
{
    // Pins what BuildSettings::fromBuild yields for this build, including the custom-scheme
    // callback that desktopAuthPageUrl encodes into its redirect.
    MemoryKeyValueStorage storage;
    host::HostBridge bridge;
    const RuntimeProfile profile(BuildSettings::fromBuild(), storage, &bridge);
    EXPECT_TRUE(profile.isInternationalEdition());
    EXPECT_FALSE(profile.inAppUpdatesAvailable());
    EXPECT_EQ(profile.authCallbackUrl(), QStringLiteral("corvane://auth/callback"));
}

class OpenExternalUrlTest : public ::testing::Test
{
protected:
    RuntimeProfile profile(host::HostBridge *bridge)
    {
        // Every profile shares m_storage and sends its browser fallback to m_browserOpened. The
        // lambda reads m_browserAccepts at call time, so changing the flag affects profiles
        // already built.
        return RuntimeProfile(developmentSettings(), m_storage, bridge, [this](const QUrl &url) {
            m_browserOpened << url.toString(QUrl::FullyEncoded);
            return m_browserAccepts;
        });
    }

    // A host whose opener answers with `answer` for URLs inside the opener's scope.
    void installOpener(host::HostBridge &bridge, Result<QJsonValue> answer)
    {
        // Declared with one string argument named url; the handler records the URL before giving
        // back the canned answer.
        bridge.registerOperation({QStringLiteral("opener.open_url"),
                                  {{QStringLiteral("url"), host::ArgType::String}},
                                  [this, answer](const QJsonObject &args) {
                                      m_hostOpened << args.value(QStringLiteral("url")).toString();
                                      return answer;
                                  }});
        // The scope admits only mailto, tel, http and https URLs; the last test relies on other
        // schemes never reaching the handler.
        host::PermissionSet permissions;
        permissions.allow(QStringLiteral("opener.open_url"),
                          {QStringLiteral("mailto:*"), QStringLiteral("tel:*"), QStringLiteral("http://*"),
                           QStringLiteral("https://*")});
        bridge.setPermissions(permissions);
    }

    MemoryKeyValueStorage m_storage;
    bool m_browserAccepts = true;
    QStringList m_browserOpened;
    QStringList m_hostOpened;
    // Declared last, so its handler is installed after the other members are built and removed
    // before they are destroyed.
    WarningLog m_warnings;
};

TEST_F(OpenExternalUrlTest, OutsideTheDesktopRuntimeTheBrowserOpensIt)
{
    profile(nullptr).openExternalUrl(QStringLiteral("https://brivane.org/settings?source=corvane-client"));
    EXPECT_EQ(m_browserOpened,
              QStringList {QStringLiteral("https://brivane.org/settings?source=corvane-client")});
    EXPECT_TRUE(m_warnings.lines().isEmpty());

    // A refusing browser produces one warning with the [external] prefix followed by the URL.
    m_browserAccepts = false;
    profile(nullptr).openExternalUrl(QStringLiteral("mailto:ops@example.com"));
    EXPECT_EQ(m_warnings.lines(),
              QStringList {
                  QStringLiteral("[external] browser blocked opening external URL: mailto:ops@example.com")});
}

TEST_F(OpenExternalUrlTest, InTheDesktopRuntimeTheHostOpensIt)
{
    host::HostBridge bridge;
    // With a host opener that succeeds, the browser callback is never asked and nothing is logged.
    installOpener(bridge, QJsonValue());
    profile(&bridge).openExternalUrl(QStringLiteral("https://brivane.org/"));
    EXPECT_EQ(m_hostOpened, QStringList {QStringLiteral("https://brivane.org/")});
    EXPECT_TRUE(m_browserOpened.isEmpty());
    EXPECT_TRUE(m_warnings.lines().isEmpty());
}

TEST_F(OpenExternalUrlTest, AHostFailureFallsBackToTheBrowserWithAWarning)
{
    host::HostBridge bridge;
    // A failed host answer falls back to the browser, and the warning carries the host's error
    // text.
    installOpener(bridge, fail(QStringLiteral("no handler for the URL")));
    profile(&bridge).openExternalUrl(QStringLiteral("tel:+4930123"));
    EXPECT_EQ(m_browserOpened, QStringList {QStringLiteral("tel:+4930123")});
    ASSERT_EQ(m_warnings.lines().size(), 1);
    EXPECT_TRUE(m_warnings.lines().front().startsWith(QStringLiteral("[external] ")));
    EXPECT_TRUE(m_warnings.lines().front().contains(QStringLiteral("no handler for the URL")));

    // A bridge without the opener operation also falls back to the browser.
    host::HostBridge withoutOpener;
    m_browserOpened.clear();
    profile(&withoutOpener).openExternalUrl(QStringLiteral("https://brivane.org/"));
    EXPECT_EQ(m_browserOpened, QStringList {QStringLiteral("https://brivane.org/")});
}

TEST_F(OpenExternalUrlTest, URLsOutsideTheOpenerScopeNeverReachTheSystem)
{
    host::HostBridge bridge;
    installOpener(bridge, QJsonValue());
    // Each URL is tried with and without a bridge. Neither the host nor the browser callback
    // receives any of them, yet the warning says the browser blocked it. So the scope check
    // applies even when no bridge is present.
    for (const QString &url : {QStringLiteral("file:///etc/passwd"), QStringLiteral("javascript:alert(1)"),
                               QStringLiteral("/terms.html"), QStringLiteral("ssh://root@example.com")}) {
        profile(&bridge).openExternalUrl(url);
        profile(nullptr).openExternalUrl(url);
        EXPECT_TRUE(m_warnings.lines().contains(
            QStringLiteral("[external] browser blocked opening external URL: ") + url));
    }
    EXPECT_TRUE(m_hostOpened.isEmpty());
    EXPECT_TRUE(m_browserOpened.isEmpty());
}

} // namespace
} // namespace brivane::client
