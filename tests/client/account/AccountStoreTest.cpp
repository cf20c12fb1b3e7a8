// The account store and the desktop hand-off against a scriptable fake service and web site.
#include "bridge/HostBridge.h"
#include "session/AccountStore.h"
#include "support/FakeService.h"
#include "support/client/ClientHarness.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;
using test::FakeService;

namespace {

constexpr auto kPollPath = "/api/corvane-server/auth/desktop-session";

FakeService::Reply json(const QByteArray &body, int status = 200)
{
    return {status, body};
}

struct AccountFixture : ::testing::Test
{
    FakeService service;
    FakeService web;
    host::HostBridge bridge;
    QJsonArray launchLinks;
    std::unique_ptr<test::ClientHarness> client;
    std::unique_ptr<AccountStore> store;

    AccountFixture()
    {
        bridge.registerOperation({QStringLiteral("deep_link.get_current"), {}, [this](const QJsonObject &) -> Result<QJsonValue> {
                                      return launchLinks.isEmpty() ? QJsonValue() : QJsonValue(launchLinks);
                                  }});
        host::PermissionSet permissions;
        permissions.allow(QStringLiteral("deep_link.get_current"));
        permissions.allow(QStringLiteral("opener.open_url"), {QStringLiteral("http://*")});
        bridge.setPermissions(permissions);
        service.on("GET", "/api/v1/auth/me", json(R"({"code":"0000","data":{"id":"u1","email":"me@example.org","displayName":"Me","plan":"team"}})"));
        web.on("GET", kPollPath, json(R"({"code":1,"info":"pending"})"));
    }

    void start(host::HostBridge *withBridge = nullptr)
    {
        if (!client)
            client = std::make_unique<test::ClientHarness>(service.baseUrl(), web.baseUrl(), withBridge);
        store = std::make_unique<AccountStore>(*client->api, *client->profile, client->storage, *client->language);
        store->setPollInterval(10);
    }

    QString requestIdOfLastOpenedPage() const
    {
        return QUrlQuery(client->openedUrls.last()).queryItemValue(QStringLiteral("request_id"));
    }
};

} // namespace

TEST_F(AccountFixture, StartsFromTheStoredTokenAndRecord)
{
    client = std::make_unique<test::ClientHarness>(service.baseUrl(), web.baseUrl());
    client->session->setAccessToken(QStringLiteral("tok"));
    ASSERT_TRUE(client->storage.set(AccountStore::USER_KEY, QStringLiteral("{not json")).ok());
    start();
    EXPECT_TRUE(store->state().isAuthenticated);
    EXPECT_EQ(store->state().token, QStringLiteral("tok"));
    EXPECT_EQ(store->state().user, std::nullopt);
    EXPECT_EQ(client->storage.get(AccountStore::USER_KEY), std::nullopt) << "an unreadable record is removed";

    EXPECT_TRUE(QCoro::waitFor(store->fetchMe()));
    EXPECT_EQ(store->state().user->shownName(), QStringLiteral("Me"));
    EXPECT_EQ(store->state().user->fields.value("plan").toString(), QStringLiteral("team")) << "kept whole";
    EXPECT_TRUE(client->storage.get(AccountStore::USER_KEY)->contains(QStringLiteral("me@example.org")));
}

TEST_F(AccountFixture, FailedFetchKeepsACachedUserButSignsOutWithoutOne)
{
    service.on("GET", "/api/v1/auth/me", json(R"({"code":"E500","info":"down"})"));
    client = std::make_unique<test::ClientHarness>(service.baseUrl(), web.baseUrl());
    client->session->setAccessToken(QStringLiteral("tok"));
    ASSERT_TRUE(client->storage.set(AccountStore::USER_KEY, QStringLiteral(R"({"email":"a@b"})")).ok());
    start();
    EXPECT_FALSE(QCoro::waitFor(store->fetchMe()));
    EXPECT_TRUE(store->state().isAuthenticated);
    EXPECT_FALSE(store->state().loading);

    (void)client->storage.remove(AccountStore::USER_KEY);
    start();
    EXPECT_FALSE(QCoro::waitFor(store->fetchMe()));
    EXPECT_FALSE(store->state().isAuthenticated);
    EXPECT_EQ(client->session->getAccessToken(), std::nullopt);
}

TEST_F(AccountFixture, ExpiredSessionRunsListenersInOrderThenSignsOut)
{
    client = std::make_unique<test::ClientHarness>(service.baseUrl(), web.baseUrl());
    client->session->setAccessToken(QStringLiteral("tok"));
    start();
    QStringList ran;
    store->onSessionExpired([&] { ran << "terminal"; });
    store->onSessionExpired([&] { throw std::runtime_error("broken listener"); });
    auto remove = store->onSessionExpired([&] { ran << "removed"; });
    store->onSessionExpired([&] { ran << "chat"; });
    remove();

    service.on("GET", "/api/v1/auth/me", FakeService::Reply{401, "{}"});
    QCoro::waitFor(store->fetchMe());
    EXPECT_EQ(ran, (QStringList{"terminal", "chat"}));
    EXPECT_FALSE(store->state().isAuthenticated);

    ran.clear();
    store->applyServerToken(QStringLiteral("again"), UserProfile{{{"email", "a@b"}}});
    store->logout();
    EXPECT_TRUE(ran.isEmpty()) << "a user's own sign-out runs no listener";
}

TEST_F(AccountFixture, AnswersForASignedOutTokenChangeNothing)
{
    client = std::make_unique<test::ClientHarness>(service.baseUrl(), web.baseUrl());
    client->session->setAccessToken(QStringLiteral("tok"));
    start();
    int expiries = 0;
    store->onSessionExpired([&] { ++expiries; });

    // Signing out while /auth/me loads must not sign the user back in without a token.
    QCoro::Task<bool> late = store->fetchMe();
    store->logout();
    EXPECT_FALSE(QCoro::waitFor(late));
    EXPECT_FALSE(store->state().isAuthenticated);
    EXPECT_EQ(store->state().user, std::nullopt);
    EXPECT_EQ(client->storage.get(AccountStore::USER_KEY), std::nullopt);

    // The old token's 401 arrives after the next sign-in: it ends neither sign-in.
    service.on("GET", "/api/v1/auth/me", json("{}", 401));
    store->applyServerToken(QStringLiteral("old"), UserProfile {{{"email", "me@example.org"}}});
    QCoro::Task<bool> refused = store->fetchMe();
    store->logout();
    store->applyServerToken(QStringLiteral("new"), UserProfile {{{"email", "me@example.org"}}});
    EXPECT_FALSE(QCoro::waitFor(refused));
    EXPECT_EQ(expiries, 0);
    EXPECT_TRUE(store->state().isAuthenticated);
    EXPECT_EQ(client->session->getAccessToken(), QStringLiteral("new"));
}

TEST_F(AccountFixture, LoginErrorsFollowTheEnvelope)
{
    start();
    service.on("POST", "/api/v1/auth/login", json(R"({"code":"E401","info":"Wrong password"})"));
    EXPECT_FALSE(QCoro::waitFor(store->login(QStringLiteral("a@b"), QStringLiteral("x"))));
    EXPECT_EQ(store->state().error, QStringLiteral("Wrong password"));

    service.on("POST", "/api/v1/auth/login", json(R"({"code":"0000","data":{"accessToken":"t1","user":{"email":"a@b"}}})"));
    EXPECT_TRUE(QCoro::waitFor(store->login(QStringLiteral("a@b"), QStringLiteral("pw"))));
    EXPECT_EQ(client->session->getAccessToken(), QStringLiteral("t1"));
    EXPECT_EQ(service.requests.last().body, QByteArray(R"({"email":"a@b","password":"pw"})"));

    (void)client->profile->setServiceBaseUrl(QStringLiteral("http://127.0.0.1:1"));
    store->logout();
    EXPECT_FALSE(QCoro::waitFor(store->login(QStringLiteral("a@b"), QStringLiteral("pw"))));
    EXPECT_TRUE(store->state().error->contains(QStringLiteral("http://127.0.0.1:1")));
}

TEST_F(AccountFixture, PollSignsInOnlyOnANumericZero)
{
    start();
    QString timedOut;
    store->startDesktopHandoff(QStringLiteral("en-US"), [&](const QString &m) { timedOut = m; });
    ASSERT_EQ(client->openedUrls.size(), 1);
    const QString requestId = requestIdOfLastOpenedPage();
    EXPECT_FALSE(requestId.isEmpty());
    EXPECT_EQ(client->openedUrls.last().path(), QStringLiteral("/desktop-auth"));
    EXPECT_EQ(QUrlQuery(client->openedUrls.last()).queryItemValue("redirect", QUrl::FullyDecoded), QStringLiteral("corvane://auth/callback"));

    web.on("GET", kPollPath, json(R"({"code":"0000","data":{"accessToken":"text-zero"}})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return web.hits("GET", kPollPath) >= 3; }));
    EXPECT_FALSE(store->state().isAuthenticated);

    web.on("GET", kPollPath, json(R"({"code":0,"data":{"accessToken":"tok","email":"a@b","userId":7,"status":"2"}})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->state().isAuthenticated; }));
    EXPECT_EQ(store->state().user->displayName(), QStringLiteral("a@b"));
    EXPECT_EQ(store->state().user->status(), 2);
    EXPECT_EQ(store->state().user->id(), QStringLiteral("7"));
    EXPECT_FALSE(store->handoffPending());
    for (const auto &r : web.requests) {
        EXPECT_TRUE(r.authorization.isEmpty()) << "the poll carries no authorisation";
        EXPECT_EQ(r.query, QStringLiteral("request_id=") + requestId);
    }
    const int hits = web.hits("GET", kPollPath);
    QTest::qWait(100);
    EXPECT_EQ(web.hits("GET", kPollPath), hits) << "no poll after sign-in";
    EXPECT_TRUE(timedOut.isEmpty());
}

TEST_F(AccountFixture, PressingTwiceLeavesOnePollAndTheLimitEndsIt)
{
    start();
    qint64 now = 1000;
    store->setClock([&] { return now; });
    QString firstTimeout;
    QString secondTimeout;
    store->startDesktopHandoff(QStringLiteral("en-US"), [&](const QString &m) { firstTimeout = m; });
    const QString firstId = requestIdOfLastOpenedPage();
    store->startDesktopHandoff(QStringLiteral("zh-CN"), [&](const QString &m) { secondTimeout = m; });
    const QString secondId = requestIdOfLastOpenedPage();
    EXPECT_NE(firstId, secondId);
    EXPECT_EQ(client->openedUrls.last().path(), QStringLiteral("/zh/desktop-auth"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return web.hits("GET", kPollPath) >= 6; }));
    for (const auto &r : web.requests.mid(2))
        EXPECT_EQ(r.query, QStringLiteral("request_id=") + secondId) << "only the second hand-off polls";

    now += AccountStore::HANDOFF_LIMIT_MS + 1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !secondTimeout.isEmpty(); }));
    EXPECT_EQ(secondTimeout, QStringLiteral("Brivane Web sign-in timed out. Please try again."));
    EXPECT_TRUE(firstTimeout.isEmpty());
    EXPECT_FALSE(store->handoffPending());
    const int hits = web.hits("GET", kPollPath);
    QTest::qWait(100);
    EXPECT_EQ(web.hits("GET", kPollPath), hits);
}

TEST_F(AccountFixture, CallbackLinksCountOnlyWhileAHandoffIsPending)
{
    start(&bridge);
    store->listenForAuthCallbacks();
    const QString link = QStringLiteral("corvane://auth/callback?token=tok&email=a%40b.org&serverUrl=") +
                         QUrl::toPercentEncoding(service.baseUrl());
    EXPECT_FALSE(store->handleAuthCallbackUrl(link)) << "no hand-off pending";
    EXPECT_FALSE(store->state().isAuthenticated);

    auto cancel = store->startDesktopHandoff(QStringLiteral("en-US"), {});
    for (const char *wrong : {"corvane://evil/callback?token=t", "corvane://auth/other?token=t", "https://auth/callback?token=t",
                              "corvane://auth/callback?token=", "corvane://auth/callback", "::not a url"})
        EXPECT_FALSE(store->handleAuthCallbackUrl(QLatin1String(wrong))) << wrong;
    EXPECT_FALSE(store->state().isAuthenticated);

    QSignalSpy changed(store.get(), &AccountStore::changed);
    bridge.emitEvent(QStringLiteral("deep_link.new_links"), QJsonArray{QStringLiteral("corvane://auth/other"), link});
    EXPECT_TRUE(store->state().isAuthenticated);
    EXPECT_EQ(store->state().user->displayName(), QStringLiteral("a@b.org"));
    EXPECT_EQ(store->state().user->status(), 1);
    EXPECT_FALSE(store->handoffPending());
    EXPECT_EQ(service.hits("GET", "/api/v1/auth/me"), 0) << "an e-mail in the link signs in at once";
}

TEST_F(AccountFixture, LinkWithoutEmailSignsInThenFetchesTheRecord)
{
    start(&bridge);
    store->listenForAuthCallbacks();
    store->startDesktopHandoff(QStringLiteral("en-US"), {});
    bridge.emitEvent(QStringLiteral("deep_link.new_links"), QJsonArray{QStringLiteral("corvane://auth/callback?token=tok")});
    EXPECT_TRUE(store->state().isAuthenticated);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->state().user.has_value(); }));
    EXPECT_EQ(store->state().user->email(), QStringLiteral("me@example.org"));
    EXPECT_EQ(service.requests.last().authorization, QByteArray("Bearer tok"));
}

TEST_F(AccountFixture, LaunchLinksAreReadButSignNobodyIn)
{
    launchLinks = {QStringLiteral("corvane://auth/callback?token=stale&email=a@b")};
    start(&bridge);
    auto stop = store->listenForAuthCallbacks();
    EXPECT_FALSE(store->state().isAuthenticated);
    stop();
    store->startDesktopHandoff(QStringLiteral("en-US"), {});
    bridge.emitEvent(QStringLiteral("deep_link.new_links"), QJsonArray{launchLinks[0]});
    EXPECT_FALSE(store->state().isAuthenticated) << "no longer listening";
}
