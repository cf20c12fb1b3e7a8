// The terminal channel against a scriptable stream (a local WebSocket server) and a fake REST service.
#include "api/ApiClient.h"
#include "api/ServiceSession.h"
#include "channel/StreamErrorClass.h"
#include "channel/TerminalChannel.h"
#include "channel/TerminalStreamUrl.h"
#include "storage/MemoryKeyValueStorage.h"
#include "support/FakeService.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include <memory>

using namespace brivane;
using namespace brivane::client;
using test::FakeService;

namespace {

const QString kMarker = QStringLiteral("[连接已断开]");
// REST terminal endpoints, used when the stream is refused, errors before ready, or never becomes
// ready.
const QString kOpen = QStringLiteral("/api/v1/ssh/terminal/open");
const QString kRead = QStringLiteral("/api/v1/ssh/terminal/read");
const QString kWrite = QStringLiteral("/api/v1/ssh/terminal/write");
const QString kResize = QStringLiteral("/api/v1/ssh/terminal/resize");
const QString kClose = QStringLiteral("/api/v1/ssh/terminal/close");

// Wraps data in the service's code/info/data body with HTTP 200. "0000" is success here; other
// codes (SSH_ERROR, ERR, ILLEGAL_PARAMETER) act as refusals inside a 200 reply.
FakeService::Reply envelope(const QJsonObject &data, const QString &code = QStringLiteral("0000"),
                            const QString &info = QStringLiteral("ok"))
{
    const QJsonObject body {{QStringLiteral("code"), code}, {QStringLiteral("info"), info}, {QStringLiteral("data"), data}};
    return {200, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

// Parses one text frame; text that is not a JSON object gives an empty object.
QJsonObject frame(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// A stand-in for the service's terminal stream: asks for the token, then does what the test says.
struct FakeStream
{
    QWebSocketServer server {QStringLiteral("fake"), QWebSocketServer::NonSecureMode};
    // The most recently accepted connection, null until the channel connects. Tests set it back to
    // null before reopening so they can wait for the new one.
    QWebSocket *socket = nullptr;
    QUrl requestUrl;
    QList<QJsonObject> received;
    // When true, each new connection gets auth_required, to which the channel answers with an auth
    // frame. When false, the test can send errors before any authentication.
    bool askForToken = true;

    FakeStream()
    {
        // Listening on port 0 picks a free local port; baseUrl reads it back.
        server.listen(QHostAddress::LocalHost);
        // Only the latest connection is kept; each text frame it receives is parsed and appended
        // to received.
        QObject::connect(&server, &QWebSocketServer::newConnection, &server, [this] {
            socket = server.nextPendingConnection();
            requestUrl = socket->requestUrl();
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                             [this](const QString &text) { received.append(frame(text)); });
            if (askForToken)
                send({{QStringLiteral("type"), QStringLiteral("auth_required")}});
        });
    }
    // An http base with an /api path. As the stream URL test shows, the channel keeps host and
    // port but uses ws and its own /ws/terminal path.
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/api").arg(server.serverPort()); }
    void send(const QJsonObject &object) const
    {
        socket->sendTextMessage(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    }
    void send(const QString &type, const QString &field, const QString &value) const
    {
        send({{QStringLiteral("type"), type}, {field, value}});
    }
    // Frames of one type, in the order they arrived.
    QList<QJsonObject> framesOf(const QString &type) const
    {
        QList<QJsonObject> found;
        for (const QJsonObject &object : received) {
            if (object.value(QLatin1String("type")).toString() == type)
                found.append(object);
        }
        return found;
    }
};

struct ChannelFixture : ::testing::Test
{
    FakeService rest;
    FakeStream stream;
    MemoryKeyValueStorage storage;
    ServiceSession session {nullptr, storage};
    // The stream and REST live on two local ports here; the allow-list admits both, as it does the one
    // service origin in the application.
    ApiClient api {[this] { return rest.baseUrl(); }, OriginAllowList(stream.baseUrl(), rest.baseUrl()), session};
    // Returned by the context's stream-base callback on every open, so startPolling can point it
    // at the REST port before start.
    QString streamBase;
    // Counts the context's refresh callback, expected once when the SSH link is down or a REST
    // open is refused.
    int refreshes = 0;
    // Counts the session-expired handler, called when the stream reports an expired sign-in.
    int expiries = 0;
    // Every byte the channel emits through output, in order; text() decodes it as UTF-8.
    QByteArray written;
    std::unique_ptr<TerminalChannel> channel;

    ChannelFixture()
    {
        // The token the stream's auth frame and the REST Authorization header are expected to
        // carry.
        session.setAccessToken(QStringLiteral("the-token"));
        session.setSessionExpiredHandler([this] { ++expiries; });
        streamBase = stream.baseUrl();
        // Default success replies so destroy, resizes and input work unless a test overrides them.
        rest.on("POST", kClose, envelope({}));
        rest.on("POST", kResize, envelope({}));
        rest.on("POST", kWrite, envelope({}));
    }

    void start(QSize size = {100, 30})
    {
        // Context: the API client, the stream base, the refresh counter and the sign-in-expired
        // text that appears inside the reconnect notice. The channel is for connection "c1", and
        // output is connected before open() so early output is not missed.
        TerminalChannelContext context {api, [this] { return streamBase; }, [this] { ++refreshes; },
                                        [] { return QStringLiteral("Your session expired. Sign in again."); }};
        channel = std::make_unique<TerminalChannel>(context, QStringLiteral("c1"), size);
        QObject::connect(channel.get(), &TerminalChannel::output, [this](const QByteArray &bytes) { written += bytes; });
        channel->open();
    }
    // The stream is refused at once (nothing speaks WebSocket there), so the channel opens through REST.
    void startPolling(const QString &initialOutput = {})
    {
        // The REST port does not speak WebSocket. initialOutput from the open reply becomes the
        // first output, such as "hello " in the polling test.
        streamBase = rest.baseUrl();
        rest.on("POST", kOpen, envelope({{QStringLiteral("sessionId"), QStringLiteral("s-rest")},
                                         {QStringLiteral("initialOutput"), initialOutput}}));
        start();
        ASSERT_TRUE(QTest::qWaitFor([this] { return channel->sessionId().has_value(); }, 5000));
    }
    void startStreaming()
    {
        // The auth frame answers auth_required; ready then names the session "s-ws".
        start();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !stream.framesOf(QStringLiteral("auth")).isEmpty(); }, 5000));
        stream.send(QStringLiteral("ready"), QStringLiteral("sessionId"), QStringLiteral("s-ws"));
        ASSERT_TRUE(QTest::qWaitFor([this] { return channel->sessionId().has_value(); }, 5000));
    }
    QString text() const { return QString::fromUtf8(written); }
    bool waitForText(const QString &needle, int ms = 5000)
    {
        return QTest::qWaitFor([&] { return text().contains(needle); }, ms);
    }
    // Recorded REST requests to one path, in the order they were made.
    QList<test::RecordedRequest> requestsTo(const QString &path) const
    {
        QList<test::RecordedRequest> found;
        for (const auto &request : rest.requests) {
            if (request.path == path)
                found.append(request);
        }
        return found;
    }
};

// The cases show the host and port kept, any base path dropped, http mapped to ws and https to
// wss. The space in "c 1" is encoded as %20, and the default size is 120 × 24. A blank base gives
// an error instead.
TEST(TerminalStreamUrl, TakesTheServiceHostAndPortWithItsOwnPathAndScheme)
{
    struct Case
    {
        const char *base;
        const char *expected;
    };
    for (const Case &c :
         {Case {"http://127.0.0.1:8091", "ws://127.0.0.1:8091/ws/terminal?connectionId=c%201&cols=120&rows=24"},
          Case {"https://api.example.org/some/base/", "wss://api.example.org/ws/terminal?connectionId=c%201&cols=120&rows=24"},
          Case {"https://api.example.org:8443/v1", "wss://api.example.org:8443/ws/terminal?connectionId=c%201&cols=120&rows=24"}}) {
        const Result<QUrl> url = terminalStreamUrl(QString::fromLatin1(c.base), QStringLiteral("c 1"));
        ASSERT_TRUE(url.ok()) << c.base;
        EXPECT_EQ(url->toString(QUrl::FullyEncoded), QString::fromLatin1(c.expected)) << c.base;
    }
    const Result<QUrl> none = terminalStreamUrl(QStringLiteral("  "), QStringLiteral("c1"));
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), QStringLiteral("Brivane server URL is not configured"));
}

// The message "SSH session closed, token expired" mentions both a closed link and an expired
// token, yet sorts as SignInExpired. So the sign-in check comes before the link check. An empty
// message is Other.
TEST(StreamErrorClass, SortsMessagesInOrder)
{
    struct Case
    {
        const char *message;
        StreamErrorClass expected;
    };
    for (const Case &c : {Case {"Token expired", StreamErrorClass::SignInExpired},
                          Case {"认证失败", StreamErrorClass::SignInExpired},
                          Case {"SSH 连接未建立", StreamErrorClass::LinkDown},
                          Case {"ssh link is not connected", StreamErrorClass::LinkDown},
                          Case {"请重新连接", StreamErrorClass::LinkDown},
                          Case {"SSH session closed, token expired", StreamErrorClass::SignInExpired},
                          Case {"终端会话不存在", StreamErrorClass::SessionGone},
                          Case {"Session does not exist", StreamErrorClass::SessionGone},
                          Case {"disk full", StreamErrorClass::Other},
                          Case {"", StreamErrorClass::Other}}) {
        EXPECT_EQ(classifyStreamError(QString::fromUtf8(c.message)), c.expected) << c.message;
    }
}

TEST_F(ChannelFixture, StreamAuthenticatesAndCarriesOutputInputAndSizes)
{
    start({100, 30});
    ASSERT_TRUE(QTest::qWaitFor([this] { return !stream.framesOf(QStringLiteral("auth")).isEmpty(); }, 5000));
    EXPECT_EQ(stream.framesOf(QStringLiteral("auth"))[0].value(QLatin1String("token")).toString(), QStringLiteral("the-token"));
    EXPECT_EQ(stream.requestUrl.path(), QStringLiteral("/ws/terminal"));
    const QUrlQuery query(stream.requestUrl);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("connectionId")), QStringLiteral("c1"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("cols")), QStringLiteral("100"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("rows")), QStringLiteral("30"));
    EXPECT_FALSE(stream.requestUrl.toString().contains(QStringLiteral("the-token")));

    QSignalSpy sessions(channel.get(), &TerminalChannel::sessionChanged);
    // Output sent before ready is still delivered, and sessionChanged fires once, on ready.
    stream.send(QStringLiteral("output"), QStringLiteral("output"), QStringLiteral("motd\r\n"));
    stream.send(QStringLiteral("ready"), QStringLiteral("sessionId"), QStringLiteral("s-ws"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return channel->sessionId().has_value(); }, 5000));
    EXPECT_EQ(*channel->sessionId(), QStringLiteral("s-ws"));
    EXPECT_TRUE(channel->streaming());
    EXPECT_FALSE(channel->connecting());
    EXPECT_TRUE(text().contains(QStringLiteral("motd")));
    ASSERT_EQ(sessions.size(), 1);

    channel->sendInput(QStringLiteral("ls\r"));
    // 100 × 30 matches the size the stream was opened with, so only 90 × 20 produces a resize
    // frame.
    channel->announceSize(100, 30); // already announced
    channel->announceSize(90, 20);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !stream.framesOf(QStringLiteral("resize")).isEmpty(); }, 5000));
    EXPECT_EQ(stream.framesOf(QStringLiteral("input"))[0].value(QLatin1String("input")).toString(), QStringLiteral("ls\r"));
    ASSERT_EQ(stream.framesOf(QStringLiteral("resize")).size(), 1);
    EXPECT_EQ(stream.framesOf(QStringLiteral("resize"))[0].value(QLatin1String("cols")).toInt(), 90);
    EXPECT_TRUE(rest.requests.isEmpty()) << "nothing goes through REST while the stream is open";

    // A file or a motd that shows the marker text is output like any other.
    stream.send(QStringLiteral("output"), QStringLiteral("output"), QStringLiteral("cat notes: ") + kMarker + QStringLiteral("\r\n"));
    ASSERT_TRUE(waitForText(QStringLiteral("cat notes: ") + kMarker));
    EXPECT_FALSE(channel->disconnected());
}

// Each service end signal maps to its reason. The empty frame stands for the socket closing with
// no frame at all. The notice is yellow (ESC[33m … ESC[0m) between CRLFs.
TEST_F(ChannelFixture, TheServicesEndSignalsDisconnectWithTheirReasons)
{
    struct Case
    {
        QJsonObject frame;
        const char *reason;
    };
    const auto closed = [](const char *reason) {
        return QJsonObject {{QStringLiteral("type"), QStringLiteral("closed")}, {QStringLiteral("reason"), QString::fromLatin1(reason)}};
    };
    const auto error = [](const char *message) {
        return QJsonObject {{QStringLiteral("type"), QStringLiteral("error")}, {QStringLiteral("message"), QString::fromUtf8(message)}};
    };
    for (const Case &c : {Case {closed("link_closed"), "连接已断开"}, Case {closed("idle_timeout"), "终端空闲超时"},
                          Case {closed("closed"), "终端会话已关闭"}, Case {error("SSH 连接已断开"), "SSH 连接已断开"},
                          Case {error("会话不存在"), "会话已失效"}, Case {QJsonObject(), "终端连接已关闭"}}) {
        const QString reason = QString::fromUtf8(c.reason);
        SCOPED_TRACE(reason.toStdString());
        // The loop reuses one fixture, so the REST log, output and stream frames are cleared per
        // case.
        rest.requests.clear();
        written.clear();
        stream.received.clear();
        startStreaming();
        if (c.frame.isEmpty())
            stream.socket->close();
        else
            stream.send(c.frame);
        ASSERT_TRUE(waitForText(QStringLiteral("*** %1，按 Enter 重新连接 ***").arg(reason)));
        EXPECT_TRUE(text().contains(QStringLiteral("\r\n\x1b[33m*** %1，按 Enter 重新连接 ***\x1b[0m\r\n").arg(reason)));
        EXPECT_TRUE(channel->disconnected());
        EXPECT_FALSE(channel->sessionId());
        EXPECT_FALSE(channel->streaming());

        // Input is not sent any more; Enter asks for a reconnect.
        QSignalSpy reconnects(channel.get(), &TerminalChannel::reconnectRequested);
        channel->sendInput(QStringLiteral("x"));
        // After a disconnect "x" is dropped, and only "\r" asks for a reconnect, once.
        channel->sendInput(QStringLiteral("\r"));
        EXPECT_EQ(reconnects.size(), 1);

        // The session the service may still hold is closed when the terminal goes.
        channel->destroy();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !requestsTo(kClose).isEmpty(); }, 5000));
        EXPECT_EQ(requestsTo(kClose)[0].query, QStringLiteral("sessionId=s-ws"));
        EXPECT_TRUE(requestsTo(kWrite).isEmpty());
        channel.reset();
    }
}

TEST_F(ChannelFixture, ErrorsBeforeReadyDecideWhetherRestIsTried)
{
    rest.on("POST", kOpen, envelope({{QStringLiteral("sessionId"), QStringLiteral("s-rest")}}));
    rest.on("GET", kRead, envelope({{QStringLiteral("output"), QString()}}));
    // With no auth_required sent, the error frames below reach the channel before it has
    // authenticated.
    stream.askForToken = false;

    // The SSH link is down: no REST open, the connection list is loaded again.
    start();
    ASSERT_TRUE(QTest::qWaitFor([this] { return stream.socket != nullptr; }, 5000));
    stream.send(QStringLiteral("error"), QStringLiteral("message"), QStringLiteral("SSH 连接未建立"));
    // A link-down error refreshes the connection list once. The 50 ms wait then gives a REST open
    // the chance to appear, and none must.
    ASSERT_TRUE(QTest::qWaitFor([this] { return refreshes == 1; }, 5000));
    EXPECT_TRUE(channel->disconnected());
    EXPECT_TRUE(text().contains(QStringLiteral("*** SSH 连接未建立，按 Enter 重新连接 ***")));
    QTest::qWait(50);
    EXPECT_EQ(rest.hits("POST", kOpen), 0);

    // An expired sign-in ends the sign-in as well.
    channel.reset();
    written.clear();
    // Cleared so the next wait sees only the new channel's connection.
    stream.socket = nullptr;
    start();
    ASSERT_TRUE(QTest::qWaitFor([this] { return stream.socket != nullptr; }, 5000));
    stream.send(QStringLiteral("error"), QStringLiteral("message"), QStringLiteral("token expired"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return expiries == 1; }, 5000));
    // The notice text comes from the context's expired-message callback.
    EXPECT_TRUE(text().contains(QStringLiteral("*** Your session expired. Sign in again.，按 Enter 重新连接 ***")));
    EXPECT_EQ(rest.hits("POST", kOpen), 0);

    // Anything else gives way to REST at once.
    channel.reset();
    // Sets the token again so the third open has one, whatever the expiry handling did to it.
    session.setAccessToken(QStringLiteral("the-token"));
    stream.socket = nullptr;
    start();
    ASSERT_TRUE(QTest::qWaitFor([this] { return stream.socket != nullptr; }, 5000));
    // "busy" fits no class, so the channel opens through REST at once and starts its read loop.
    stream.send(QStringLiteral("error"), QStringLiteral("message"), QStringLiteral("busy"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return channel->sessionId().has_value(); }, 5000));
    EXPECT_EQ(*channel->sessionId(), QStringLiteral("s-rest"));
    EXPECT_TRUE(channel->readLoopRunning());
}

TEST_F(ChannelFixture, AnUnclassifiedErrorAfterReadyIsShownAndTheSessionKept)
{
    startStreaming();
    stream.send(QStringLiteral("error"), QStringLiteral("message"), QString());
    // Once ready, an unclassified error is shown as a red line, but the channel stays connected
    // and streaming.
    ASSERT_TRUE(waitForText(QStringLiteral("\r\n\x1b[31m终端通信错误\x1b[0m\r\n")));
    EXPECT_FALSE(channel->disconnected());
    EXPECT_TRUE(channel->streaming());
}

TEST_F(ChannelFixture, AStreamThatNeverBecomesReadyGivesWayToRestAfterItsTimeOut)
{
    rest.on("POST", kOpen, envelope({{QStringLiteral("sessionId"), QStringLiteral("s-rest")},
                                     {QStringLiteral("initialOutput"), QStringLiteral("welcome\r\n")}}));
    rest.on("GET", kRead, envelope({{QStringLiteral("output"), QString()}}));
    QElapsedTimer clock;
    clock.start();
    start();
    ASSERT_TRUE(QTest::qWaitFor([this] { return channel->sessionId().has_value(); }, 8000));
    // The stream authenticates but never sends ready. REST takes over no sooner than
    // STREAM_READY_TIMEOUT_MS, allowing 50 ms of timer slack.
    EXPECT_GE(clock.elapsed(), TerminalChannel::STREAM_READY_TIMEOUT_MS - 50);
    EXPECT_FALSE(channel->streaming());
    EXPECT_TRUE(text().contains(QStringLiteral("welcome")));
    // The REST open carries the same connection id and size as the stream request.
    const QJsonObject body = QJsonDocument::fromJson(requestsTo(kOpen)[0].body).object();
    EXPECT_EQ(body.value(QLatin1String("connectionId")).toString(), QStringLiteral("c1"));
    EXPECT_EQ(body.value(QLatin1String("cols")).toInt(), 100);
    EXPECT_EQ(body.value(QLatin1String("rows")).toInt(), 30);
}

TEST_F(ChannelFixture, ARefusedRestOpenEndsTheChannelWithItsReason)
{
    streamBase = rest.baseUrl();
    rest.on("POST", kOpen, envelope({}, QStringLiteral("SSH_ERROR"), QStringLiteral("no link")));
    start();
    // A refused open shows the reply's info in red, ends the channel and refreshes the list once.
    ASSERT_TRUE(waitForText(QStringLiteral("打开终端失败: no link")));
    EXPECT_TRUE(text().contains(QStringLiteral("\x1b[31m打开终端失败: no link\x1b[0m\r\n")));
    EXPECT_TRUE(channel->disconnected());
    EXPECT_FALSE(channel->connecting());
    EXPECT_EQ(refreshes, 1);
}

TEST_F(ChannelFixture, PollingReadsInOrderBatchesKeystrokesAndEndsOnTheServicesSignal)
{
    int reads = 0;
    // Reads 1–3 return "<1>" to "<3>", read 4 returns the marker text without ended, reads 5–7 are
    // empty, and read 8 adds ended: link_closed. The channel must stop after exactly 8 reads, so
    // the ended field, not the marker, ends it.
    rest.on("GET", kRead, [&reads](const test::RecordedRequest &) {
        ++reads;
        if (reads <= 3)
            return envelope({{QStringLiteral("output"), QStringLiteral("<%1>").arg(reads)}});
        if (reads == 4) // the marker alone does not end it
            return envelope({{QStringLiteral("output"), QStringLiteral("file says ") + kMarker}});
        if (reads < 8)
            return envelope({{QStringLiteral("output"), QString()}});
        return envelope({{QStringLiteral("output"), QStringLiteral("\r\n") + kMarker + QStringLiteral("\r\n")},
                         {QStringLiteral("ended"), QStringLiteral("link_closed")}});
    });
    startPolling(QStringLiteral("hello "));
    EXPECT_TRUE(channel->readLoopRunning());

    // Two keystrokes inside the batching window go out as one write, "ab". The 30 ms wait confirms
    // no second write follows.
    channel->sendInput(QStringLiteral("a"));
    channel->sendInput(QStringLiteral("b"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !requestsTo(kWrite).isEmpty(); }, 5000));
    QTest::qWait(30);
    ASSERT_EQ(requestsTo(kWrite).size(), 1);
    const QJsonObject write = QJsonDocument::fromJson(requestsTo(kWrite)[0].body).object();
    EXPECT_EQ(write.value(QLatin1String("input")).toString(), QStringLiteral("ab"));
    EXPECT_EQ(write.value(QLatin1String("sessionId")).toString(), QStringLiteral("s-rest"));

    ASSERT_TRUE(QTest::qWaitFor([this] { return channel->disconnected(); }, 5000));
    EXPECT_TRUE(text().startsWith(QStringLiteral("hello <1><2><3>file says ") + kMarker)) << text().toStdString();
    EXPECT_TRUE(text().endsWith(QStringLiteral("*** 连接已断开，按 Enter 重新连接 ***\x1b[0m\r\n")));
    EXPECT_FALSE(channel->readLoopRunning());
    EXPECT_EQ(reads, 8);

    // After the end no resize is sent, yet destroy still closes s-rest.
    channel->announceSize(50, 10); // ended: nothing goes out
    channel->destroy();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !requestsTo(kClose).isEmpty(); }, 5000));
    EXPECT_EQ(requestsTo(kClose)[0].query, QStringLiteral("sessionId=s-rest"));
    EXPECT_TRUE(requestsTo(kResize).isEmpty());
}

TEST_F(ChannelFixture, PollingEndsWhenTheSessionIsGoneOrReadsKeepFailing)
{
    struct Case
    {
        FakeService::Reply reply;
        const char *reason;
        int reads;
    };
    // An application error naming a missing session ends polling after 1 read. HTTP 500 ends it
    // only after 3 failed reads.
    for (const Case &c : {Case {envelope({}, QStringLiteral("ILLEGAL_PARAMETER"), QStringLiteral("会话不存在")), "会话已失效", 1},
                          Case {{500, "broken"}, "连接异常", 3}}) {
        SCOPED_TRACE(c.reason);
        rest.requests.clear();
        written.clear();
        rest.on("GET", kRead, c.reply);
        startPolling();
        ASSERT_TRUE(QTest::qWaitFor([this] { return channel->disconnected(); }, 5000));
        EXPECT_TRUE(text().contains(QStringLiteral("*** %1，按 Enter 重新连接 ***").arg(QString::fromUtf8(c.reason))));
        EXPECT_EQ(requestsTo(kRead).size(), c.reads);
        channel.reset();
    }
}

TEST_F(ChannelFixture, AFailedWriteIsShownAndResizesGoThroughRestWhenPolling)
{
    rest.on("GET", kRead, envelope({{QStringLiteral("output"), QString()}}));
    rest.on("POST", kWrite, envelope({}, QStringLiteral("ERR"), QStringLiteral("nope")));
    startPolling();
    channel->sendInput(QStringLiteral("x"));
    // A refused write is shown in red but does not end the session.
    ASSERT_TRUE(waitForText(QStringLiteral("\r\n\x1b[31m输入发送失败\x1b[0m\r\n")));
    EXPECT_FALSE(channel->disconnected());

    // Matches the 100 × 30 opening size, so only 80 × 25 produces a REST resize.
    channel->announceSize(100, 30); // the size the session was opened with
    channel->announceSize(80, 25);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !requestsTo(kResize).isEmpty(); }, 5000));
    QTest::qWait(20);
    ASSERT_EQ(requestsTo(kResize).size(), 1);
    const QJsonObject resize = QJsonDocument::fromJson(requestsTo(kResize)[0].body).object();
    EXPECT_EQ(resize.value(QLatin1String("cols")).toInt(), 80);
    EXPECT_EQ(resize.value(QLatin1String("rows")).toInt(), 25);
}

TEST_F(ChannelFixture, AWriteWaitsForTheOneUnderWaySoTypedInputKeepsItsOrder)
{
    rest.on("GET", kRead, envelope({{QStringLiteral("output"), QString()}}));
    int writesSeenDuringTheFirst = -1;
    // While the first write is still unanswered, the handler types "b" and "c" and waits four
    // batching windows. Only one write has been seen by then, so the second waits for the first
    // and carries "bc".
    rest.on("POST", kWrite, [&](const test::RecordedRequest &) {
        if (writesSeenDuringTheFirst < 0) {
            // More typing while the first write is still unanswered, past the batching window.
            channel->sendInput(QStringLiteral("b"));
            channel->sendInput(QStringLiteral("c"));
            QTest::qWait(4 * TerminalChannel::INPUT_BATCH_MS);
            writesSeenDuringTheFirst = int(requestsTo(kWrite).size());
        }
        return envelope({});
    });
    startPolling();
    channel->sendInput(QStringLiteral("a"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return requestsTo(kWrite).size() == 2; }, 5000));
    EXPECT_EQ(writesSeenDuringTheFirst, 1);
    QStringList inputs;
    for (const auto &request : requestsTo(kWrite))
        inputs << QJsonDocument::fromJson(request.body).object().value(QLatin1String("input")).toString();
    EXPECT_EQ(inputs, (QStringList {QStringLiteral("a"), QStringLiteral("bc")}));
}

TEST_F(ChannelFixture, RestartingTheReadLoopNeverStartsASecondRead)
{
    rest.on("GET", kRead, envelope({{QStringLiteral("output"), QString()}}));
    startPolling();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !requestsTo(kRead).isEmpty(); }, 5000));
    QTest::qWait(200);
    const qsizetype before = requestsTo(kRead).size();
    // The view restarts the loop each time it shows the terminal; the read under way must finish first.
    for (int i = 0; i < 10; ++i) {
        channel->stopReadLoop();
        channel->startReadLoop();
    }
    QTest::qWait(30);
    EXPECT_LE(requestsTo(kRead).size() - before, 2);
}

TEST_F(ChannelFixture, ASignOutClosesTheSessionAsAKeepaliveRequestOnce)
{
    rest.on("GET", kRead, envelope({{QStringLiteral("output"), QString()}}));
    startPolling();
    // A close sent as keepalive followed by destroy gives exactly one close request, carrying the
    // session id and the bearer token.
    channel->sendCloseAsKeepalive();
    channel->destroy();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !requestsTo(kClose).isEmpty(); }, 5000));
    QTest::qWait(50);
    ASSERT_EQ(requestsTo(kClose).size(), 1);
    EXPECT_EQ(requestsTo(kClose)[0].query, QStringLiteral("sessionId=s-rest"));
    EXPECT_EQ(requestsTo(kClose)[0].authorization, QByteArray("Bearer the-token"));
}

} // namespace
