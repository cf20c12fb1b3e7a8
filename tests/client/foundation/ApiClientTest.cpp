// The service API client against a scriptable fake service on loopback.
#include "api/ApiClient.h"
#include "api/ServiceSession.h"
#include "i18n/LanguageStore.h"
#include "storage/MemoryKeyValueStorage.h"
#include "support/FakeService.h"

#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace brivane::client;
using brivane::test::FakeService;
using brivane::test::SilentServer;

namespace {

// Runs a task on the event loop until it finishes.
template<typename T>
T await(QCoro::Task<T> task)
{
    // QCoro::waitFor runs the event loop until the task completes, so the socket replies and
    // timers that drive the request are processed meanwhile. The task is moved in because it
    // cannot be copied.
    return QCoro::waitFor(std::move(task));
}

// Fills only the status and body of the reply; the /html case below shows that a Reply can also
// carry a content type.
FakeService::Reply json(const char *body, int status = 200)
{
    return {status, QByteArray(body)};
}

// Members are initialised in declaration order, so storage exists before session, and session and
// baseUrl exist before api. The base URL lambda reads the baseUrl member on every call, which lets
// a test redirect the client later. The allow list holds the fake service and a second loopback
// origin.
struct ApiFixture : ::testing::Test
{
    FakeService service;
    MemoryKeyValueStorage storage;
    ServiceSession session{nullptr, storage};
    QString baseUrl = service.baseUrl();
    ApiClient api{[this] { return baseUrl; }, OriginAllowList(service.baseUrl(), QStringLiteral("http://127.0.0.1:1")), session};
    // Counts calls to the session-expired handler.
    int expiries = 0;

    ApiFixture()
    {
        // Gives the client a token, so requests carry "Bearer tok" unless a test clears it.
        session.setAccessToken(QStringLiteral("tok"));
        session.setSessionExpiredHandler([this] { ++expiries; });
    }
};

} // namespace

// Empty strings, null and undefined values are dropped, while 0 and false are kept. Parameters
// keep their given order, and when nothing is left the result is an empty string with no "?".
TEST(QueryString, KeepsZeroAndFalseDropsEmptyAndAbsent)
{
    EXPECT_EQ(buildQuery({{"limit", "20"}, {"cursor", ""}, {"tag", QJsonValue::Null}, {"page", 0}}),
              QStringLiteral("?limit=20&page=0"));
    EXPECT_EQ(buildQuery({{"a", ""}, {"b", QJsonValue::Null}, {"c", QJsonValue::Undefined}}), QString());
    EXPECT_EQ(buildQuery({}), QString());
    EXPECT_EQ(buildQuery({{"flag", false}, {"n", 2.5}}), QStringLiteral("?flag=false&n=2.5"));
    // Reserved characters such as slash, space, ampersand and equals are percent-encoded, with
    // space as %20 rather than +. Non-ASCII text becomes UTF-8 percent escapes, and the mark
    // characters -_.!~*'() stay literal.
    EXPECT_EQ(buildQuery({{"path", "/var/log/a b&c=d"}, {"名", "值"}, {"keep", "-_.!~*'()"}}),
              QStringLiteral("?path=%2Fvar%2Flog%2Fa%20b%26c%3Dd&%E5%90%8D=%E5%80%BC&keep=-_.!~*'()"));
}

// The code matches as 401 written as a string or a number, or as unauthorized, invalid_token or
// token_expired in any case. A match is also found in info text that contains "invalid token" or
// "token expired". "4010" does not match, so a code is never matched by prefix alone.
TEST(UnauthorizedEnvelope, RecognisesCodesAndTexts)
{
    const std::pair<const char *, bool> cases[] = {
        {R"({"code":"401"})", true},
        {R"({"code":401})", true},
        {R"({"code":"UNAUTHORIZED"})", true},
        {R"({"code":"invalid_token"})", true},
        {R"({"code":"Token_Expired"})", true},
        {R"({"code":0,"info":"Invalid Token supplied"})", true},
        {R"({"info":"session TOKEN EXPIRED"})", true},
        {R"({"code":"0000","info":"ok"})", false},
        {R"({"code":"4010"})", false},
        {R"({"code":"500","info":"server error"})", false},
        {R"({})", false},
    };
    for (const auto &[body, expected] : cases)
        EXPECT_EQ(isUnauthorizedEnvelope(QJsonDocument::fromJson(body).object()), expected) << body;
}

// The envelope exposes code and data separately, and body keeps the whole answer object including
// unknown fields such as "extra".
TEST_F(ApiFixture, SuccessfulAnswerIsPassedThroughWithTheBearerToken)
{
    service.on("GET", "/api/v1/things", json(R"({"code":"0000","info":"ok","data":{"n":1},"extra":true})"));
    const ApiEnvelope envelope = await(api.apiGet(QStringLiteral("/api/v1/things"), {{"limit", 5}}));
    EXPECT_EQ(envelope.code, QStringLiteral("0000"));
    EXPECT_EQ(envelope.data.toObject().value("n").toInt(), 1);
    EXPECT_TRUE(envelope.body.toObject().value("extra").toBool());
    ASSERT_EQ(service.requests.size(), 1);
    EXPECT_EQ(service.requests[0].authorization, QByteArray("Bearer tok"));
    EXPECT_EQ(service.requests[0].query, QStringLiteral("limit=5"));
}

TEST_F(ApiFixture, JsonBodyIsSentWithItsContentType)
{
    // The handler echoes the raw request body back as data, so getting the name back shows the
    // object was sent as JSON.
    service.on("POST", "/api/v1/echo", [](const brivane::test::RecordedRequest &r) {
        return FakeService::Reply{200, R"({"code":"0000","data":)" + r.body + "}"};
    });
    const ApiEnvelope envelope = await(api.apiPost(QStringLiteral("/api/v1/echo"), QJsonObject{{"name", "db-1"}}));
    EXPECT_EQ(envelope.data.toObject().value("name").toString(), QStringLiteral("db-1"));

    // With no token the request goes out without an Authorization header; apiPut is called with no
    // body at all.
    session.clearAccessToken();
    await(api.apiPut(QStringLiteral("/api/v1/echo")));
    EXPECT_TRUE(service.requests.last().authorization.isEmpty()) << "signed out: no authorisation";
}

// Non-2xx statuses ignore the body and report the status number and its reason phrase, and a 401
// also ends the session with a fixed message. A 200 answer that is not JSON is a network error. An
// unauthorized envelope whose code is 0 or "0000" is reported as "401" with the server's text,
// while token_expired keeps its code. Data is null in every case.
TEST_F(ApiFixture, StatusAndBodyRules)
{
    struct Case
    {
        const char *path;
        FakeService::Reply reply;
        const char *code;
        const char *info;
        bool expires;
    };
    const Case cases[] = {
        {"/s500", {500, "{\"code\":\"x\"}"}, "500", "Internal Server Error", false},
        {"/s404", {404, ""}, "404", "Not Found", false},
        {"/s401", {401, "{}"}, "401", "Your session expired. Sign in again.", true},
        {"/html", {200, "<html>oops</html>", "text/html"}, "NETWORK_ERROR", "Network error", false},
        {"/expired", json(R"({"code":"token_expired","data":{"x":1}})"), "token_expired",
         "Your session expired. Sign in again.", true},
        {"/zero", json(R"({"code":0,"info":"Invalid TOKEN"})"), "401", "Invalid TOKEN", true},
        {"/zeros", json(R"({"code":"0000","info":"invalid token"})"), "401", "invalid token", true},
        {"/failure", json(R"({"code":"E100","info":"name taken"})"), "E100", "name taken", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        service.on("GET", QLatin1String(c.path), c.reply);
        // Expiring cases clear the token, so it is set again before each row; the rows then start
        // alike and the expiry check below sees one call per expiring row.
        session.setAccessToken(QStringLiteral("tok"));
        const int before = expiries;
        const ApiEnvelope envelope = await(api.apiGet(QLatin1String(c.path)));
        EXPECT_EQ(envelope.code, QLatin1String(c.code));
        EXPECT_EQ(envelope.info, QLatin1String(c.info));
        EXPECT_TRUE(envelope.data.isNull());
        EXPECT_EQ(expiries - before, c.expires ? 1 : 0);
        EXPECT_EQ(session.getAccessToken().has_value(), !c.expires);
    }
}

TEST_F(ApiFixture, BurstOf401sEndsTheSessionOnceUntilTheNextSignIn)
{
    service.on("GET", "/x", FakeService::Reply{401, "{}"});
    // All three requests are started before any is awaited, so they are in flight together; hits
    // of 3 confirms that each one reached the service.
    auto first = api.apiGet(QStringLiteral("/x"));
    auto second = api.apiGet(QStringLiteral("/x"));
    auto third = api.apiGet(QStringLiteral("/x"));
    EXPECT_EQ(await(std::move(first)).code, QStringLiteral("401"));
    EXPECT_EQ(await(std::move(second)).code, QStringLiteral("401"));
    EXPECT_EQ(await(std::move(third)).code, QStringLiteral("401"));
    EXPECT_EQ(service.hits("GET", "/x"), 3);
    // Three 401s in one burst end the session only once.
    EXPECT_EQ(expiries, 1);

    // Setting a new token re-arms the expiry, so the next 401 calls the handler again.
    session.setAccessToken(QStringLiteral("tok2"));
    await(api.apiGet(QStringLiteral("/x")));
    EXPECT_EQ(expiries, 2);
}

TEST(ApiClientTransport, SilentServiceTimesOutAndRefusedConnectionIsANetworkError)
{
    // This server never answers within the 300 ms limit, so the request ends as TIMEOUT rather
    // than as a network error.
    SilentServer silent;
    MemoryKeyValueStorage storage;
    ServiceSession session{nullptr, storage};
    QString base = silent.baseUrl();
    ApiClient api{[&] { return base; }, OriginAllowList(silent.baseUrl(), QStringLiteral("http://127.0.0.1:1")), session};
    api.setRequestTimeout(300);
    const ApiEnvelope timedOut = await(api.apiGet(QStringLiteral("/never")));
    EXPECT_EQ(timedOut.code, QStringLiteral("TIMEOUT"));
    EXPECT_EQ(timedOut.info, QStringLiteral("Request timed out"));

    // Once the server is closed the connection is refused, which is reported as NETWORK_ERROR with
    // a non-empty message.
    silent.close();
    const ApiEnvelope refused = await(api.apiGet(QStringLiteral("/gone")));
    EXPECT_EQ(refused.code, QStringLiteral("NETWORK_ERROR"));
    EXPECT_FALSE(refused.info.isEmpty());
}

TEST_F(ApiFixture, OriginsOutsideTheAllowListFailBeforeAnythingIsSent)
{
    SilentServer elsewhere;
    // Covers another loopback server missing from the allow list, a file URL and text that is not
    // a URL at all.
    for (const QString &other : {elsewhere.baseUrl(), QStringLiteral("file:///etc"), QStringLiteral("not a url")}) {
        baseUrl = other;
        const ApiEnvelope envelope = await(api.apiGet(QStringLiteral("/api/v1/auth/me")));
        EXPECT_EQ(envelope.code, QStringLiteral("NETWORK_ERROR")) << other.toStdString();
    }
    // Processes pending events so that any bytes already sent to the other server would be counted
    // before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(elsewhere.bytesReceived, 0);
    EXPECT_TRUE(service.requests.isEmpty());
}

TEST(ApiClientUpload, CancelledUploadIsCancelledNeverTimeout)
{
    SilentServer silent;
    MemoryKeyValueStorage storage;
    ServiceSession session{nullptr, storage};
    ApiClient api{[&] { return silent.baseUrl(); }, OriginAllowList(silent.baseUrl(), QStringLiteral("http://127.0.0.1:1")), session};
    api.setRequestTimeout(100); // uploads have no time-out; this must not touch them

    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"file\"; filename=\"big.bin\""));
    // An 8 MiB body keeps the upload in progress long enough for progress to be reported before
    // the cancel fires.
    file.setBody(QByteArray(8 * 1024 * 1024, 'x'));
    form->append(file);

    QPointer<UploadCancel> cancel = new UploadCancel;
    qint64 sentWhenCancelled = 0;
    auto task = api.apiUpload(QStringLiteral("/api/v1/ssh/file/upload?path=%2Ftmp"), form, cancel,
                              [&](qint64 sent, qint64) {
                                  if (sent > 0 && !cancel->isCancelled()) {
                                      sentWhenCancelled = sent;
                                      // The cancel fires 300 ms after the first progress report,
                                      // which is later than the 100 ms request timeout. If the
                                      // timeout applied to uploads, the result would be TIMEOUT
                                      // instead of CANCELLED. Passing cancel as the context object
                                      // stops the timer if the cancel object is deleted first.
                                      QTimer::singleShot(300, cancel, &UploadCancel::cancel);
                                  }
                              });
    const ApiEnvelope envelope = await(std::move(task));
    EXPECT_EQ(envelope.code, QStringLiteral("CANCELLED"));
    EXPECT_EQ(envelope.info, QStringLiteral("Cancelled"));
    EXPECT_GT(sentWhenCancelled, 0);
    // The cancel object is deleted only after the upload task has finished.
    delete cancel;
}

TEST_F(ApiFixture, UploadAnswerFollowsTheSameRules)
{
    service.on("POST", "/api/v1/ssh/file/upload", FakeService::Reply{401, "{}"});
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"file\"; filename=\"a\""));
    part.setBody("abc");
    form->append(part);
    // A 401 from an upload ends the session just as it does for an ordinary request.
    EXPECT_EQ(await(api.apiUpload(QStringLiteral("/api/v1/ssh/file/upload?path=%2Fa"), form)).code, QStringLiteral("401"));
    EXPECT_EQ(expiries, 1);
}

TEST_F(ApiFixture, KeepaliveRequestsAreDeliveredBeforeTheProcessEnds)
{
    service.on("POST", "/api/v1/ssh/disconnect", json(R"({"code":"0000"})"));
    for (const char *id : {"c1", "c2"})
        api.sendKeepalive(api.keepaliveRequest(QStringLiteral("/api/v1/ssh/disconnect"), {{"connectionId", id}}));
    // Both requests still count as pending until drainKeepalives waits, for at most 5000 ms, for
    // them to finish.
    EXPECT_EQ(api.pendingKeepalives(), 2);
    api.drainKeepalives(5000);
    EXPECT_EQ(api.pendingKeepalives(), 0);
    ASSERT_EQ(service.hits("POST", "/api/v1/ssh/disconnect"), 2);
    // Requests arrive in the order they were sent, and each keepalive carries the bearer token.
    EXPECT_EQ(service.requests[0].query, QStringLiteral("connectionId=c1"));
    EXPECT_EQ(service.requests[1].authorization, QByteArray("Bearer tok"));
}

TEST(ApiClientKeepalive, ARequestSentLastWaitsForTheOthersButNotForEver)
{
    FakeService service;
    SilentServer silent;
    MemoryKeyValueStorage storage;
    ServiceSession session{nullptr, storage};
    ApiClient api{[&] { return service.baseUrl(); }, OriginAllowList(service.baseUrl(), silent.baseUrl()), session};
    service.on("POST", "/api/v1/auth/logout", json(R"({"code":"0000"})"));

    // Sent directly to a server that never answers; this is allowed because that server is the
    // second origin in the allow list.
    api.sendKeepalive({QNetworkRequest(QUrl(silent.baseUrl() + QStringLiteral("/hangs")))});
    api.sendKeepaliveAfterPending(api.keepaliveRequest(QStringLiteral("/api/v1/auth/logout")));
    EXPECT_EQ(api.pendingKeepalives(), 2);
    // After 500 ms the logout has still not been sent, because it waits for the hanging request.
    QTest::qWait(500);
    EXPECT_EQ(service.hits("POST", "/api/v1/auth/logout"), 0) << "waits while the first is in flight";
    // The extra 2000 ms beyond the order wait is slack for the logout to be delivered once the
    // wait expires.
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.hits("POST", "/api/v1/auth/logout") == 1; },
                                ApiClient::KEEPALIVE_ORDER_WAIT_MS + 2000))
        << "a request that hangs holds it back only so long";
}
