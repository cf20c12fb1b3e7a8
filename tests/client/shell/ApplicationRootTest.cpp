// The application root against a scriptable fake service: what it shows, and what it starts, stops and
// sends as the user signs in, signs out and closes the window.
#include "root/ApplicationRoot.h"

#include "api/ApiClient.h"
#include "api/ServiceSession.h"
#include "bridge/HostBridge.h"
#include "i18n/LanguageStore.h"
#include "root/ClientServices.h"
#include "root/SignedInView.h"
#include "session/AccountStore.h"
#include "store/ConnectionStore.h"
#include "support/FakeService.h"
#include "support/MemoryKeyringStore.h"
#include "support/Screenshot.h"
#include "vault/KeychainVault.h"
#include "vault/SessionTokenStore.h"
#include "vault/VaultCommands.h"
#include "views/SignedOutView.h"
#include "support/client/DevelopmentBuild.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;
using test::FakeService;

namespace {

// The list the fake service returns for every connection_list request: a and b carry status 1 and
// c carries status 3. The sign-out and unload tests expect disconnect requests for exactly a and
// b, so changing a status here changes their expected counts and queries.
const QByteArray kThreeConnections = R"({"code":"0000","data":[
  {"connectionId":"a","connectionName":"A","host":"h","port":22,"username":"u","authType":1,"status":1},
  {"connectionId":"b","connectionName":"B","host":"h","port":22,"username":"u","authType":1,"status":1},
  {"connectionId":"c","connectionName":"C","host":"h","port":22,"username":"u","authType":1,"status":3}]})";

// Each test gets its own fake service and temporary data directory. services and root stay empty
// until start() runs, so a test can first build a host bridge over a prepared keyring.
struct RootFixture : ::testing::Test
{
    FakeService service;
    QTemporaryDir data;
    // Declared before root, so root, which is built on *services, is destroyed first.
    std::unique_ptr<ClientServices> services;
    std::unique_ptr<ApplicationRoot> root;

    RootFixture()
    {
        service.on("GET", "/api/v1/auth/me",
                   {200, R"({"code":"0000","data":{"id":"u1","email":"me@example.org"}})"});
        service.on("GET", "/api/v1/ssh/connection_list", {200, kThreeConnections});
        // A revoked token is refused, so a disconnect that came after the logout would fail.
        service.on("POST", "/api/v1/ssh/disconnect",
                   [this](const test::RecordedRequest &) -> FakeService::Reply {
                       // The count is read as each disconnect arrives. A disconnect succeeds only
                       // if it reaches the fake before any logout has been recorded, which turns a
                       // wrong send order into a failed request.
                       if (service.hits("POST", "/api/v1/auth/logout") > 0)
                           return {401, {}};
                       return {200, R"({"code":"0000"})"};
                   });
        service.on("POST", "/api/v1/auth/logout", {200, R"({"code":"0000"})"});
    }

    // bridge defaults to nullptr, so tests that pass none run without host commands and without a
    // stored token. The root's factory returns a fresh SignedInView. The signed-out test finds
    // none, so the root does not build one up front.
    void start(host::HostBridge *bridge = nullptr)
    {
        services = std::make_unique<ClientServices>(bridge, data.path(),
                                                    test::developmentBuild(service.baseUrl(), service.baseUrl()));
        root = std::make_unique<ApplicationRoot>(*services,
                                                 [](ClientServices &s) { return new SignedInView(s); });
        root->resize(1180, 760);
        // Shown so that the isVisible checks below can be true at all; a widget whose window is
        // hidden never reports itself visible.
        root->show();
    }

    // True only when a visible SignedInView exists and no SignedOutView is visible; a missing
    // sign-out view and a hidden one count the same.
    bool showsSignedIn() const
    {
        const auto *in = root->findChild<SignedInView *>();
        const auto *out = root->findChild<SignedOutView *>();
        return in && in->isVisible() && !(out && out->isVisible());
    }
};

} // namespace

TEST_F(RootFixture, SignedOutShowsTheSignInScreen)
{
    start();
    EXPECT_NE(root->findChild<SignedOutView *>(), nullptr);
    EXPECT_EQ(root->findChild<SignedInView *>(), nullptr);
    // With no token at start, no heartbeat may run.
    EXPECT_FALSE(services->connections().heartbeatRunning());
    test::saveScreenshot(root.get(), QStringLiteral("root-signed-out"));
}

TEST_F(RootFixture, StoredTokenShowsTheSignedInViewAtOnceAndFetchesTheUser)
{
    // The token kept by the host from an earlier run.
    auto keyring = std::make_shared<test::MemoryKeyringStore>();
    // The token is saved into the in-memory keyring before the services exist, so the root finds
    // it while it is being built.
    host::SessionTokenStore tokens({keyring});
    ASSERT_TRUE(tokens.save(QStringLiteral("kept")).ok());
    host::HostBridge bridge;
    host::registerSessionTokenCommands(bridge, tokens);

    start(&bridge);
    // Checked straight after start(), with no event loop run, so the signed-in view must come from
    // the stored token alone.
    EXPECT_TRUE(showsSignedIn()) << "shown before any answer arrives";
    EXPECT_TRUE(services->connections().heartbeatRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return services->account().state().user.has_value(); }, 5000));
    // The very first request the fake recorded must already carry the stored token.
    EXPECT_EQ(service.requests.first().authorization, QByteArray("Bearer kept"));
    EXPECT_EQ(service.hits("GET", "/api/v1/auth/me"), 1);
}

TEST_F(RootFixture, OwnSignOutDisconnectsThenRevokesTheTokenThenClears)
{
    start();
    services->account().applyServerToken(QStringLiteral("tok"), UserProfile {{{"email", "me@example.org"}}});
    EXPECT_TRUE(showsSignedIn());
    EXPECT_TRUE(services->connections().heartbeatRunning());
    // Awaited so that all three records are loaded before the sign-out, giving the sign-out
    // connections to disconnect.
    QCoro::waitFor(services->connections().fetchConnections());
    ASSERT_EQ(services->connections().connections().size(), 3);
    int expiries = 0;
    // Counts expiry callbacks, to tell an own sign-out apart from an expired one at the end.
    services->account().onSessionExpired([&] { ++expiries; });

    services->account().logout();
    // Checked right after logout() returns, without waiting, so the reset must happen
    // synchronously.
    EXPECT_NE(root->findChild<SignedOutView *>(), nullptr);
    EXPECT_TRUE(services->connections().connections().isEmpty()) << "cleared at once";
    EXPECT_FALSE(services->connections().heartbeatRunning());
    EXPECT_EQ(services->session().getAccessToken(), std::nullopt);

    // Closing the window right away still delivers them, in order, with the token they were built with.
    services->api().drainKeepalives(5000);
    QStringList sent;
    // Collects every POST as path?query and checks each one was sent with the token in force
    // before the sign-out.
    for (const auto &request : service.requests) {
        if (request.method != "POST")
            continue;
        sent << request.path + QLatin1Char('?') + request.query;
        EXPECT_EQ(request.authorization, QByteArray("Bearer tok")) << request.path.toStdString();
    }
    // Three requests: one disconnect each for a and b, then the logout.
    ASSERT_EQ(sent.size(), 3);
    // takeLast removes the logout first, so the sort below only orders the two disconnects. Their
    // relative order is left unchecked.
    EXPECT_EQ(sent.takeLast(), QStringLiteral("/api/v1/auth/logout?")) << "the token is revoked last";
    sent.sort();
    EXPECT_EQ(
        sent,
        (QStringList {"/api/v1/ssh/disconnect?connectionId=a", "/api/v1/ssh/disconnect?connectionId=b"}));
    EXPECT_EQ(expiries, 0) << "an own sign-out is no expiry";
}

TEST_F(RootFixture, ExpiredSignInRunsTheSameResetWithoutRequests)
{
    start();
    services->account().applyServerToken(QStringLiteral("tok"), UserProfile {{{"email", "me@example.org"}}});
    QCoro::waitFor(services->connections().fetchConnections());
    ASSERT_EQ(services->connections().connections().size(), 3);

    // From now on the list is refused, so the next fetch is what ends the sign-in.
    service.on("GET", "/api/v1/ssh/connection_list", {401, {}});
    QCoro::waitFor(services->connections().fetchConnections());
    EXPECT_NE(root->findChild<SignedOutView *>(), nullptr);
    EXPECT_TRUE(services->connections().connections().isEmpty());
    EXPECT_FALSE(services->connections().heartbeatRunning());
    // Gives any queued request up to 2000 ms to arrive before the counts below are taken.
    services->api().drainKeepalives(2000);
    EXPECT_EQ(service.hits("POST", "/api/v1/ssh/disconnect"), 0) << "the token is already gone";
    EXPECT_EQ(service.hits("POST", "/api/v1/auth/logout"), 0);
}

TEST_F(RootFixture, SignInScreenSaysWhenTheSignInCannotBeKept)
{
    auto keyring = std::make_shared<test::MemoryKeyringStore>();
    // A non-empty reason makes the shared keyring unavailable to both the vault and the token
    // store built on it.
    keyring->unavailable = QStringLiteral("no Secret Service on the bus");
    host::KeychainVault vault({keyring});
    host::SessionTokenStore tokens({keyring});
    host::HostBridge bridge;
    host::registerVaultCommands(bridge, vault);
    host::registerSessionTokenCommands(bridge, tokens);

    start(&bridge);
    // Found by object name, so renaming the label breaks this lookup.
    auto *notice = root->findChild<QLabel *>(QStringLiteral("keychainNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    // Compared with the translated text for the current language rather than a fixed string.
    EXPECT_EQ(notice->text(), services->language().t(QStringLiteral("keychainUnavailableSignInNotice")));
    test::saveScreenshot(root.get(), QStringLiteral("root-signed-out-without-keychain"));

    services->account().applyServerToken(QStringLiteral("tok"), UserProfile {{{"email", "me@example.org"}}});
    EXPECT_TRUE(showsSignedIn()) << "the sign-in lasts for the run";
    EXPECT_EQ(services->session().getAccessToken(), QStringLiteral("tok"));

    // Cleared before logout, so the sign-in screen shown after it sees a working keyring.
    keyring->unavailable.clear();
    services->account().logout();
    // Looked up again rather than reused, since the sign-out may replace the label.
    notice = root->findChild<QLabel *>(QStringLiteral("keychainNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isVisible()) << "a keychain that came up is seen";
}

TEST_F(RootFixture, UnloadDisconnectsExactlyTheConnectedOnes)
{
    start();
    services->account().applyServerToken(QStringLiteral("tok"), UserProfile {{{"email", "me@example.org"}}});
    QCoro::waitFor(services->connections().fetchConnections());
    test::saveScreenshot(root.get(), QStringLiteral("root-signed-in"));

    root->unload();
    services->api().drainKeepalives(5000);
    ASSERT_EQ(service.hits("POST", "/api/v1/ssh/disconnect"), 2);
    // Queries are kept in the order they were recorded, so unlike the sign-out test this also
    // checks that a is sent before b.
    QStringList queries;
    for (const auto &request : service.requests)
        if (request.path == QLatin1String("/api/v1/ssh/disconnect")) {
            queries << request.query;
            EXPECT_EQ(request.authorization, QByteArray("Bearer tok"));
        }
    EXPECT_EQ(queries, (QStringList {"connectionId=a", "connectionId=b"}));
}
