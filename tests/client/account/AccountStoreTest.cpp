// The account store and the desktop hand-off against a scriptable fake service and web site.
#include "session/AccountStore.h"

#include "bridge/HostBridge.h"
#include "support/FakeService.h"
#include "support/client/ClientHarness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;
using test::FakeService;

namespace {

// One web path serves both the status poll (GET, request id in the query) and the code exchange
// (POST, JSON body), so tests tell the two apart by method.
constexpr auto kPollPath = "/api/corvane-server/auth/desktop-session";

// Wraps a body as a fake reply, with status 200 unless a status is given.
FakeService::Reply json(const QByteArray &body, int status = 200)
{
    return {status, body};
}

// service plays the API (login and /auth/me) and web plays the web site that holds the sign-in
// page, the poll and the exchange. client and store are pointers so a test can build its own
// harness first and start() can rebuild the store over it.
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
        // Answers the launch-link query with whatever a test put in launchLinks, or null when it
        // is empty.
        bridge.registerOperation({QStringLiteral("deep_link.get_current"), {}, [this](const QJsonObject &) -> Result<QJsonValue> {
                                      return launchLinks.isEmpty() ? QJsonValue() : QJsonValue(launchLinks);
                                  }});
        host::PermissionSet permissions;
        permissions.allow(QStringLiteral("deep_link.get_current"));
        permissions.allow(QStringLiteral("opener.open_url"), {QStringLiteral("http://*")});
        bridge.setPermissions(permissions);
        // Defaults: /auth/me returns a full record under a text "0000" code, and the poll says
        // pending until a test changes it.
        service.on("GET", "/api/v1/auth/me", json(R"({"code":"0000","data":{"id":"u1","email":"me@example.org","displayName":"Me","plan":"team"}})"));
        web.on("GET", kPollPath, json(R"({"code":1,"info":"pending"})"));
    }

    void start(host::HostBridge *withBridge = nullptr)
    {
        // A harness built earlier by the test (with its token or stored record) is kept, so a
        // second start() makes only a fresh store over the same harness and storage.
        if (!client)
            client = std::make_unique<test::ClientHarness>(service.baseUrl(), web.baseUrl(), withBridge);
        store = std::make_unique<AccountStore>(*client->api, *client->profile, client->storage, *client->language);
        // A 10 ms interval keeps the qWaitFor loops below short.
        store->setPollInterval(10);
    }

    QString requestIdOfLastOpenedPage() const { return pageParameter("request_id"); }
    QString pageParameter(const char *name) const
    {
        // Reads from the last URL the harness recorded as opened, the sign-in page; FullyDecoded
        // undoes percent escapes so values compare as plain text.
        return QUrlQuery(client->openedUrls.last()).queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
    }
    // The link the web page sends the app to after the sign-in.
    static QString linkFor(const QString &requestId, const QString &code = QStringLiteral("the-code"))
    {
        // Builds a callback link for a request id and code, in the form the tests treat as valid.
        return QStringLiteral("corvane://auth/callback?request_id=%1&code=%2").arg(requestId, code);
    }
    QJsonObject lastExchange() const
    {
        // Walks from the newest request back, so after two hand-offs the second exchange is
        // returned; an empty object means no exchange was posted.
        for (auto it = web.requests.crbegin(); it != web.requests.crend(); ++it) {
            if (it->method == "POST" && it->path == QLatin1String(kPollPath))
                return QJsonDocument::fromJson(it->body).object();
        }
        return {};
    }
};

} // namespace

// A stored token alone makes the store start signed in. The saved record here is not JSON, so the
// user starts empty and the record is deleted; fetchMe then fills the user, keeps fields the
// profile type has no accessor for, and saves the reply.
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

// A failed /auth/me is survived only while a cached user exists: the first store keeps the session
// and clears loading, the second, built after the record is removed, signs out and drops the
// token.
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
    // A fresh store over the same harness and token, now with no cached record.
    start();
    EXPECT_FALSE(QCoro::waitFor(store->fetchMe()));
    EXPECT_FALSE(store->state().isAuthenticated);
    EXPECT_EQ(client->session->getAccessToken(), std::nullopt);
}

// Expiry listeners run in registration order; one that throws does not stop those after it, and
// one removed through its returned function does not run. A 401 from /auth/me counts as expiry,
// but logout does not.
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
    // Unregisters the third listener before anything fires, leaving terminal, the thrower and
    // chat.
    remove();

    service.on("GET", "/api/v1/auth/me", FakeService::Reply{401, "{}"});
    QCoro::waitFor(store->fetchMe());
    EXPECT_EQ(ran, (QStringList{"terminal", "chat"}));
    EXPECT_FALSE(store->state().isAuthenticated);

    ran.clear();
    // Signs in again directly with a token and a profile, so logout has a session to end.
    store->applyServerToken(QStringLiteral("again"), UserProfile{{{"email", "a@b"}}});
    store->logout();
    EXPECT_TRUE(ran.isEmpty()) << "a user's own sign-out runs no listener";
}

// Answers that arrive after their token was dropped must leave the store as it is, whether it is
// signed out or signed in with a newer token.
TEST_F(AccountFixture, AnswersForASignedOutTokenChangeNothing)
{
    client = std::make_unique<test::ClientHarness>(service.baseUrl(), web.baseUrl());
    client->session->setAccessToken(QStringLiteral("tok"));
    start();
    int expiries = 0;
    store->onSessionExpired([&] { ++expiries; });

    // Signing out while /auth/me loads must not sign the user back in without a token.
    QCoro::Task<bool> late = store->fetchMe();
    // Logout happens before the task is awaited, so its reply lands on a store with no token.
    store->logout();
    EXPECT_FALSE(QCoro::waitFor(late));
    EXPECT_FALSE(store->state().isAuthenticated);
    EXPECT_EQ(store->state().user, std::nullopt);
    EXPECT_EQ(client->storage.get(AccountStore::USER_KEY), std::nullopt);

    // The old token's 401 arrives after the next sign-in: it ends neither sign-in.
    service.on("GET", "/api/v1/auth/me", json("{}", 401));
    store->applyServerToken(QStringLiteral("old"), UserProfile {{{"email", "me@example.org"}}});
    // This request carries "old"; by the time its 401 is read the store holds "new", so it fires
    // no expiry listener and "new" stays.
    QCoro::Task<bool> refused = store->fetchMe();
    store->logout();
    store->applyServerToken(QStringLiteral("new"), UserProfile {{{"email", "me@example.org"}}});
    EXPECT_FALSE(QCoro::waitFor(refused));
    EXPECT_EQ(expiries, 0);
    EXPECT_TRUE(store->state().isAuthenticated);
    EXPECT_EQ(client->session->getAccessToken(), QStringLiteral("new"));
}

// A login failure shows the envelope's info text; a success stores the token after posting exactly
// email and password; a transport failure names the base URL in its error.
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
    // The base URL was changed just before; this login therefore goes to a base URL the fake
    // service does not serve, and its error must name it.
    store->logout();
    EXPECT_FALSE(QCoro::waitFor(store->login(QStringLiteral("a@b"), QStringLiteral("pw"))));
    EXPECT_TRUE(store->state().error->contains(QStringLiteral("http://127.0.0.1:1")));
}

// Beyond the fixed vector, every new request has its own verifier and request id, and its
// challenge is the one challengeFor derives.
TEST_F(AccountFixture, TheProofKeyIsAFreshVerifierAndItsS256Challenge)
{
    // RFC 7636, appendix B.
    EXPECT_EQ(HandoffRequest::challengeFor(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    const HandoffRequest first = AccountStore::newHandoffRequestId();
    const HandoffRequest second = AccountStore::newHandoffRequestId();
    // 32 bytes are 256 bits, which take 42.67 Base64 characters, rounded up to 43 once the '='
    // padding is dropped.
    EXPECT_EQ(first.verifier.size(), 43) << "32 bytes, URL-safe Base64 without padding";
    EXPECT_FALSE(first.verifier.contains(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]"))));
    EXPECT_EQ(first.challenge, HandoffRequest::challengeFor(first.verifier));
    EXPECT_NE(first.verifier, second.verifier);
    EXPECT_NE(first.requestId, second.requestId);
}

// Starting a hand-off opens the sign-in page with request id, redirect and an S256 challenge, then
// polls. The poll only reports state: even a success-shaped answer carrying a token signs nobody
// in and the hand-off stays pending.
TEST_F(AccountFixture, ThePollFollowsTheStateAndNeverSignsIn)
{
    start();
    store->startDesktopHandoff(QStringLiteral("en-US"), {});
    ASSERT_EQ(client->openedUrls.size(), 1);
    const QString requestId = requestIdOfLastOpenedPage();
    EXPECT_FALSE(requestId.isEmpty());
    EXPECT_EQ(client->openedUrls.last().path(), QStringLiteral("/desktop-auth"));
    EXPECT_EQ(pageParameter("redirect"), QStringLiteral("corvane://auth/callback"));
    // A SHA-256 digest is 32 bytes too, so the challenge is also 43 characters.
    EXPECT_EQ(pageParameter("code_challenge").size(), 43);
    EXPECT_EQ(pageParameter("code_challenge_method"), QStringLiteral("S256"));

    // Even an answer that looks like the old sign-in result signs nobody in.
    web.on("GET", kPollPath, json(R"({"code":0,"data":{"accessToken":"tok","email":"a@b"}})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return web.hits("GET", kPollPath) >= 3; }));
    EXPECT_FALSE(store->state().isAuthenticated);
    EXPECT_TRUE(store->handoffPending());
    // So far every web request is a GET poll with no Authorization header and the request id as
    // its only query item.
    for (const auto &r : web.requests) {
        EXPECT_TRUE(r.authorization.isEmpty()) << "the poll carries no authorisation";
        EXPECT_EQ(r.query, QStringLiteral("request_id=") + requestId);
    }
}

// A link from the bridge's deep-link event completes the pending hand-off with the verifier that
// matches the page's challenge. A text "0000" exchange answer fails it with the retry message; a
// second hand-off then succeeds.
TEST_F(AccountFixture, ThePendingHandoffsLinkIsExchangedWithItsVerifier)
{
    start(&bridge);
    store->listenForAuthCallbacks();
    QString ended;
    store->startDesktopHandoff(QStringLiteral("en-US"), [&](const QString &m) { ended = m; });
    const QString requestId = requestIdOfLastOpenedPage();
    const QString challenge = pageParameter("code_challenge");

    // The exchange answers with a numeric zero; a text "0000" counts as a failure.
    web.on("POST", kPollPath, json(R"({"code":"0000","data":{"accessToken":"text-zero"}})"));
    bridge.emitEvent(QStringLiteral("deep_link.new_links"), QJsonArray {linkFor(requestId)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }));
    EXPECT_FALSE(store->state().isAuthenticated);
    EXPECT_EQ(ended, QStringLiteral("The sign-in could not be completed. Please start it again."));

    ended.clear();
    // The second hand-off gets a new id and proof key; its link comes after an unrelated auth link
    // in the same event, and its code is percent-encoded.
    store->startDesktopHandoff(QStringLiteral("en-US"), [&](const QString &m) { ended = m; });
    const QString secondId = requestIdOfLastOpenedPage();
    web.on("POST", kPollPath,
           json(R"({"code":0,"data":{"accessToken":"tok","email":"a@b","userId":7,"status":"2"}})"));
    bridge.emitEvent(
        QStringLiteral("deep_link.new_links"),
        QJsonArray {QStringLiteral("corvane://auth/other"), linkFor(secondId, QStringLiteral("c%2Bd"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->state().isAuthenticated; }));
    // The exchange posts the second id, the decoded code ("c%2B" becomes "c+") and the verifier
    // whose challenge was on the second page.
    const QJsonObject sent = lastExchange();
    EXPECT_EQ(sent.value("request_id").toString(), secondId);
    EXPECT_EQ(sent.value("code").toString(), QStringLiteral("c+d"));
    EXPECT_EQ(HandoffRequest::challengeFor(sent.value("code_verifier").toString()),
              pageParameter("code_challenge"));
    EXPECT_NE(pageParameter("code_challenge"), challenge) << "each hand-off has its own proof key";
    EXPECT_TRUE(web.requests.last().authorization.isEmpty());
    // With no display name the e-mail is shown; the numeric userId and the text status are
    // converted, 7 to "7" and "2" to 2.
    EXPECT_EQ(store->state().user->displayName(), QStringLiteral("a@b"));
    EXPECT_EQ(store->state().user->status(), 2);
    EXPECT_EQ(store->state().user->id(), QStringLiteral("7"));
    EXPECT_FALSE(store->handoffPending());
    EXPECT_EQ(service.hits("GET", "/api/v1/auth/me"), 0) << "an e-mail in the result signs in at once";
    EXPECT_TRUE(ended.isEmpty());
    // Counts polls, then waits 100 ms, ten poll intervals, to show the loop has stopped.
    const int polls = web.hits("GET", kPollPath);
    QTest::qWait(100);
    EXPECT_EQ(web.hits("GET", kPollPath), polls) << "no poll after sign-in";
}

// Only a link for the pending request id, with both request id and code and nothing more, on the
// expected scheme, host and path, is accepted; anything else returns false and changes nothing.
TEST_F(AccountFixture, LinksOtherThanThePendingHandoffsAreIgnored)
{
    start(&bridge);
    store->listenForAuthCallbacks();
    // No hand-off has started, so even a well-formed link is refused.
    EXPECT_FALSE(
        store->handleAuthCallbackUrl(linkFor(QStringLiteral("6f1c2b8e-0d4a-4c3a-9e2f-1b2c3d4e5f60"))))
        << "no hand-off pending";

    store->startDesktopHandoff(QStringLiteral("en-US"), {});
    const QString id = requestIdOfLastOpenedPage();
    // In order: an id no hand-off issued, extra token and email items, token and email with no id,
    // no code, an empty code, another host, another path, another scheme, and text that is not a
    // URL.
    for (const QString &wrong : {
             linkFor(QStringLiteral("6f1c2b8e-0d4a-4c3a-9e2f-1b2c3d4e5f60")),
             linkFor(id) + QStringLiteral("&token=tok&email=a%40b"),
             QStringLiteral("corvane://auth/callback?token=tok&email=a%40b"),
             QStringLiteral("corvane://auth/callback?request_id=") + id,
             linkFor(id, {}),
             QStringLiteral("corvane://evil/callback?request_id=%1&code=c").arg(id),
             QStringLiteral("corvane://auth/other?request_id=%1&code=c").arg(id),
             QStringLiteral("https://auth/callback?request_id=%1&code=c").arg(id),
             QStringLiteral("::not a url"),
         })
        EXPECT_FALSE(store->handleAuthCallbackUrl(wrong)) << wrong.toStdString();
    // Gives a wrongly started exchange time to reach the fake site before the count.
    QTest::qWait(50);
    EXPECT_EQ(web.hits("POST", kPollPath), 0) << "nothing was exchanged";
    EXPECT_TRUE(store->handoffPending());
}

// A refused exchange (HTTP 400) ends the hand-off with the retry message. The link is trimmed of
// white space, a second one is refused while the first exchange runs, and a third is refused after
// it ends.
TEST_F(AccountFixture, ARefusedExchangeEndsTheHandoffWithAMessage)
{
    start();
    QString ended;
    store->startDesktopHandoff(QStringLiteral("en-US"), [&](const QString &m) { ended = m; });
    const QString id = requestIdOfLastOpenedPage();
    web.on("POST", kPollPath, json(R"({"code":1,"info":"invalid"})", 400));
    ASSERT_TRUE(store->handleAuthCallbackUrl(QStringLiteral("  ") + linkFor(id) + QStringLiteral("\n")))
        << "a pasted link may carry white space";
    EXPECT_FALSE(store->handleAuthCallbackUrl(linkFor(id))) << "one exchange at a time";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }));
    EXPECT_EQ(ended, QStringLiteral("The sign-in could not be completed. Please start it again."));
    EXPECT_FALSE(store->handoffPending());
    EXPECT_FALSE(store->state().isAuthenticated);
    EXPECT_FALSE(store->handleAuthCallbackUrl(linkFor(id))) << "the hand-off is over";
    // Three links were offered; exactly one exchange reached the site.
    EXPECT_EQ(web.hits("POST", kPollPath), 1);
}

// A serverUrl in the sign-in result must pass the allow list first: a refused one ends the
// hand-off with an error naming it and keeps no token and no base URL. completeSignIn refuses
// other hosts, other schemes and non-URLs, yet accepts the current base URL with a trailing slash.
TEST_F(AccountFixture, AServerUrlTheAllowListRefusesIsNotStored)
{
    start();
    QString ended;
    store->startDesktopHandoff(QStringLiteral("en-US"), [&](const QString &m) { ended = m; });
    web.on("POST", kPollPath,
           json(R"({"code":0,"data":{"accessToken":"tok","email":"a@b","serverUrl":"http://127.0.0.1:1"}})"));
    ASSERT_TRUE(store->handleAuthCallbackUrl(linkFor(requestIdOfLastOpenedPage())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }));
    EXPECT_TRUE(ended.contains(QStringLiteral("http://127.0.0.1:1"))) << ended.toStdString();
    EXPECT_EQ(store->state().error, ended);
    EXPECT_FALSE(store->state().isAuthenticated);
    EXPECT_EQ(client->session->getAccessToken(), std::nullopt);
    EXPECT_EQ(client->profile->serviceBaseUrl(), service.baseUrl());
    EXPECT_EQ(client->storage.get(QLatin1String(RuntimeProfile::ServerUrlKey)), std::nullopt);

    for (const char *refused : {"https://evil.example", "ftp://127.0.0.1", "not a url"})
        EXPECT_FALSE(store->completeSignIn({{"accessToken", "tok"}, {"serverUrl", refused}})) << refused;
    EXPECT_TRUE(store->completeSignIn(
        {{"accessToken", "tok"}, {"email", "a@b"}, {"serverUrl", service.baseUrl() + "/"}}));
    EXPECT_TRUE(store->state().isAuthenticated);
}

TEST_F(AccountFixture, ExpiredEndsTheWaitOnlyOnceThePageKnewTheId)
{
    start();
    // A frozen clock keeps the overall limit out of reach, so only poll answers can end the wait.
    qint64 now = 1000;
    store->setClock([&] { return now; });
    QString ended;
    web.on("GET", kPollPath, json(R"({"code":1,"info":"expired"})"));
    store->startDesktopHandoff(QStringLiteral("en-US"), [&](const QString &m) { ended = m; });
    // "expired" from the very first polls does not end the hand-off.
    ASSERT_TRUE(QTest::qWaitFor([&] { return web.hits("GET", kPollPath) >= 3; }));
    EXPECT_TRUE(store->handoffPending()) << "the browser has not opened the page yet";

    // One other answer in between is enough: after a single "pending", the next "expired" ends the
    // wait with the timeout message.
    web.on("GET", kPollPath, json(R"({"code":1,"info":"pending"})"));
    const int seen = web.hits("GET", kPollPath);
    ASSERT_TRUE(QTest::qWaitFor([&] { return web.hits("GET", kPollPath) > seen; }));
    web.on("GET", kPollPath, json(R"({"code":1,"info":"expired"})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }));
    EXPECT_EQ(ended, QStringLiteral("Brivane Web sign-in timed out. Please try again."));
    EXPECT_FALSE(store->handoffPending());
    const int hits = web.hits("GET", kPollPath);
    QTest::qWait(100);
    EXPECT_EQ(web.hits("GET", kPollPath), hits);
}

// After LINK_OVERDUE_MS of "ready" with no link, handoffLinkOverdue turns on and changed fires; an
// accepted link turns it off at once.
TEST_F(AccountFixture, ReadyForTenSecondsWithoutALinkShowsTheHintUntilALinkArrives)
{
    start();
    qint64 now = 1000;
    store->setClock([&] { return now; });
    store->startDesktopHandoff(QStringLiteral("en-US"), {});
    const QString id = requestIdOfLastOpenedPage();
    web.on("GET", kPollPath, json(R"({"code":1,"info":"ready"})"));
    int seen = web.hits("GET", kPollPath);
    ASSERT_TRUE(QTest::qWaitFor([&] { return web.hits("GET", kPollPath) > seen + 1; }));
    // With "ready" first seen at 1000, the flag is still off at 1000 + LINK_OVERDUE_MS - 1 after
    // two more polls, and on at exactly 1000 + LINK_OVERDUE_MS, so the bound is inclusive.
    now += AccountStore::LINK_OVERDUE_MS - 1;
    seen = web.hits("GET", kPollPath);
    ASSERT_TRUE(QTest::qWaitFor([&] { return web.hits("GET", kPollPath) > seen + 1; }));
    EXPECT_FALSE(store->handoffLinkOverdue());

    // The spy is attached before the clock step so it catches the change that shows the hint.
    QSignalSpy changed(store.get(), &AccountStore::changed);
    now += 1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->handoffLinkOverdue(); }));
    EXPECT_GE(changed.count(), 1);

    web.on("POST", kPollPath, json(R"({"code":0,"data":{"accessToken":"tok","email":"a@b"}})"));
    ASSERT_TRUE(store->handleAuthCallbackUrl(linkFor(id)));
    EXPECT_FALSE(store->handoffLinkOverdue()) << "a link arrived";
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->state().isAuthenticated; }));
}

// A second start replaces the first: the first id stops matching, only the second polls, and the
// limit ends only the second, through its own callback. zh-CN selects the /zh page path.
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
    EXPECT_FALSE(store->handleAuthCallbackUrl(linkFor(firstId))) << "the first hand-off is over";

    ASSERT_TRUE(QTest::qWaitFor([&] { return web.hits("GET", kPollPath) >= 6; }));
    // After the first two recorded requests, every poll carries the second id.
    for (const auto &r : web.requests.mid(2))
        EXPECT_EQ(r.query, QStringLiteral("request_id=") + secondId) << "only the second hand-off polls";

    // Moves the clock past HANDOFF_LIMIT_MS from the start time, so the next poll ends the
    // hand-off.
    now += AccountStore::HANDOFF_LIMIT_MS + 1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !secondTimeout.isEmpty(); }));
    EXPECT_EQ(secondTimeout, QStringLiteral("Brivane Web sign-in timed out. Please try again."));
    EXPECT_TRUE(firstTimeout.isEmpty());
    EXPECT_FALSE(store->handoffPending());
    const int hits = web.hits("GET", kPollPath);
    QTest::qWait(100);
    EXPECT_EQ(web.hits("GET", kPollPath), hits);
}

// A token with no e-mail signs in at once, then fetches the record from /auth/me with that token
// as Bearer.
TEST_F(AccountFixture, AResultWithoutEmailSignsInThenFetchesTheRecord)
{
    start(&bridge);
    store->listenForAuthCallbacks();
    store->startDesktopHandoff(QStringLiteral("en-US"), {});
    web.on("POST", kPollPath, json(R"({"code":0,"data":{"accessToken":"tok"}})"));
    bridge.emitEvent(QStringLiteral("deep_link.new_links"),
                     QJsonArray {linkFor(requestIdOfLastOpenedPage())});
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->state().isAuthenticated; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->state().user.has_value(); }));
    EXPECT_EQ(store->state().user->email(), QStringLiteral("me@example.org"));
    EXPECT_EQ(service.requests.last().authorization, QByteArray("Bearer tok"));
}

// Links present at launch are read when listening starts but, with no hand-off pending, sign
// nobody in; after the returned stop function runs, bridge links are ignored.
TEST_F(AccountFixture, LaunchLinksAreReadButSignNobodyIn)
{
    launchLinks = {linkFor(QStringLiteral("6f1c2b8e-0d4a-4c3a-9e2f-1b2c3d4e5f60"))};
    start(&bridge);
    auto stop = store->listenForAuthCallbacks();
    EXPECT_FALSE(store->state().isAuthenticated);
    stop();
    store->startDesktopHandoff(QStringLiteral("en-US"), {});
    bridge.emitEvent(QStringLiteral("deep_link.new_links"),
                     QJsonArray {linkFor(requestIdOfLastOpenedPage())});
    QTest::qWait(50);
    EXPECT_EQ(web.hits("POST", kPollPath), 0) << "no longer listening";
}
