// The run stream over a real loopback socket: bytes arriving in pieces over time, HTTP failures, a service
// that falls silent, and cancelling. The scripted server below writes exactly the bytes a case gives it.
#include "agentapi/AgentApi.h"
#include "api/ApiClient.h"
#include "api/ServiceSession.h"
#include "i18n/LanguageStore.h"
#include "support/client/ClientHarness.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;

namespace {

// Answers every request with the given pieces, each written after its delay; closes after the last piece
// unless told to stay open.
class ScriptedHttp : public QTcpServer
{
public:
    // A piece's delay counts from the previous piece, not from the request, so delays {0, 40, 40}
    // are written at 0, 40 and 80 ms.
    struct Piece
    {
        int delayMs = 0;
        QByteArray bytes;
    };
    QList<Piece> pieces;
    // When false the connection stays open after the last piece, which is how a silent service is
    // staged.
    bool closeAtEnd = true;
    // Every byte received on any connection is appended here and never cleared, so checks that
    // parse it read the first request.
    QByteArray request;

    // No port is given, so the system picks a free loopback port, which baseUrl then reports.
    ScriptedHttp() { listen(QHostAddress::LocalHost); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

    // No Content-Length is sent; with Connection: close, the end of the body is the server closing
    // the socket.
    static QByteArray head(const QByteArray &statusLine = "200 OK")
    {
        return "HTTP/1.1 " + statusLine +
            "\r\nContent-Type: application/x-ndjson\r\nConnection: close\r\n\r\n";
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // Parented to the server, so each socket lives until the server is destroyed.
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        // Runs on each arrival of request bytes and answers only once the headers and the whole
        // declared body are in.
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            request += socket->readAll();
            const qsizetype headerEnd = request.indexOf("\r\n\r\n");
            if (headerEnd < 0 || socket->property("answered").toBool())
                return;
            // Searched on a lowercase copy so header case does not matter; toLower keeps the
            // length, so the index also fits the original bytes, and 15 is the length of
            // "content-length:", where the value starts.
            const qsizetype lengthAt = request.toLower().indexOf("content-length:");
            const int length = lengthAt < 0
                ? 0
                : request.mid(lengthAt + 15, request.indexOf("\r\n", lengthAt) - lengthAt - 15)
                      .trimmed()
                      .toInt();
            // For example, headers ending at offset 120 with a length of 50 need 174 bytes before
            // the script starts.
            if (request.size() < headerEnd + 4 + length)
                return;
            // Marks the socket so that further bytes on it do not schedule the script again.
            socket->setProperty("answered", true);
            int at = 0;
            for (const Piece &piece : pieces) {
                at += piece.delayMs;
                // The socket is the timer's context, so a write is dropped if the socket is gone
                // before it fires.
                QTimer::singleShot(at, socket, [socket, bytes = piece.bytes] {
                    socket->write(bytes);
                    socket->flush();
                });
            }
            // Closes 20 ms after the last piece's write, so the client has the whole body first.
            if (closeAtEnd)
                QTimer::singleShot(at + 20, socket, [socket] { socket->disconnectFromHost(); });
        });
    }
};

// Collects what the four run callbacks report, passed in the order step, text, done, error; order
// logs each call to check the sequence and that a run ends once.
struct Recorded
{
    QList<RunStep> steps;
    QStringList texts;
    QStringList done;
    QStringList errors;
    QStringList order;

    RunCallbacks callbacks()
    {
        return {[this](const RunStep &step) {
                    // Steps are merged as a view would merge them, so updates to a known step do
                    // not add entries.
                    mergeSteps(steps, {step});
                    order << QStringLiteral("step");
                },
                [this](const QString &text) {
                    texts << text;
                    order << QStringLiteral("text");
                },
                [this](const QString &text) {
                    done << text;
                    order << QStringLiteral("done");
                },
                [this](const QString &message) {
                    errors << message;
                    order << QStringLiteral("error");
                }};
    }
    // A run has ended once either the done or the error callback has fired.
    bool ended() const { return !done.isEmpty() || !errors.isEmpty(); }
};

class RunStreamReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        harness =
            std::make_unique<test::ClientHarness>(server.baseUrl(), QStringLiteral("http://127.0.0.1:1"));
        harness->session->setAccessToken(QStringLiteral("token-1"));
        // Records whether the session's expiry handler ran, which only the 401 case expects.
        harness->session->setSessionExpiredHandler([this] { expired = true; });
    }

    AgentApi::Cancel run(Recorded &recorded, int idleLimitMs = RunStreamReader::DEFAULT_IDLE_LIMIT_MS)
    {
        // A new AgentApi per run carries the idle limit; assigning it destroys the one from any
        // earlier run.
        api = std::make_unique<AgentApi>(*harness->api, idleLimitMs);
        return api->streamAgentRun(QStringLiteral("ssh_ops"), QStringLiteral("s-1"),
                                   QStringLiteral("why is the disk full?"), recorded.callbacks(),
                                   QStringLiteral("term-7"), QStringLiteral("zh-CN"));
    }

    ScriptedHttp server;
    std::unique_ptr<test::ClientHarness> harness;
    std::unique_ptr<AgentApi> api;
    bool expired = false;
};

TEST_F(RunStreamReaderTest, EventsArriveAsTheirBytesDoAndTheRunEndsOnce)
{
    const QByteArray body =
        QByteArrayLiteral("{\"event\":\"heartbeat\"}\n"
                          "{\"event\":\"tool_call\",\"toolCallId\":\"c1\",\"toolName\":\"executeCommand\","
                          "\"toolInput\":\"df -h\"}\n"
                          "{\"event\":\"tool_result\",\"toolCallId\":\"c1\",\"content\":\"/ 97% 已用\"}\n"
                          "{\"event\":\"text\",\"fullText\":\"磁盘\"}\n"
                          "{\"event\":\"done\",\"content\":\"磁盘快满了\"}\n");
    // indexOf finds the first byte of the character's three-byte UTF-8 form; adding 1 cuts right
    // after that byte.
    const qsizetype inCharacter = body.indexOf("已") + 1; // inside a three-byte character
    // Three writes: the headers plus 30 body bytes, then up to the cut inside the character 40 ms
    // later, then the rest 40 ms after that.
    server.pieces = {{0, ScriptedHttp::head() + body.left(30)},
                     {40, body.mid(30, inCharacter - 30)},
                     {40, body.mid(inCharacter)}};
    Recorded recorded;
    run(recorded);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorded.ended(); }, 5000));
    // A further pause so that a second end callback, if any, would show up in order.
    QTest::qWait(100);

    EXPECT_EQ(recorded.errors, QStringList());
    EXPECT_EQ(recorded.done, QStringList {QStringLiteral("磁盘快满了")});
    // The heartbeat reports nothing; the done event reports its result step and its text before
    // done itself.
    EXPECT_EQ(recorded.order, (QStringList {"step", "step", "text", "step", "text", "done"}));
    // The call and its result share one step; the other step is the result.
    ASSERT_EQ(recorded.steps.size(), 2);
    EXPECT_EQ(recorded.steps[0].toolResult, QStringLiteral("/ 97% 已用"));
    EXPECT_EQ(recorded.steps[1].stepType, QStringLiteral("result"));

    // The bytes after the blank line are the JSON payload the client sent.
    const QByteArray sent = server.request.mid(server.request.indexOf("\r\n\r\n") + 4);
    const QJsonObject payload = QJsonDocument::fromJson(sent).object();
    EXPECT_EQ(payload.value(QStringLiteral("terminalSessionId")).toString(), QStringLiteral("term-7"));
    EXPECT_EQ(payload.value(QStringLiteral("preferredLanguage")).toString(), QStringLiteral("zh-CN"));
    EXPECT_EQ(payload.value(QStringLiteral("sessionId")).toString(), QStringLiteral("s-1"));
    EXPECT_TRUE(server.request.startsWith("POST /api/v1/agent-runs/stream "));
    EXPECT_TRUE(server.request.contains("Authorization: Bearer token-1"));
}

TEST_F(RunStreamReaderTest, HttpFailuresAreWordedAndA401EndsTheSignIn)
{
    struct Case
    {
        QByteArray status;
        QString message;
        bool endsSignIn;
    };
    // Each status gets a body with an unknown code; 404 and 401 map to localized messages, while
    // 502 is reported as its status line.
    const QList<Case> cases = {
        {"404 Not Found", t(QStringLiteral("providerNotFound")), false},
        {"401 Unauthorized", t(QStringLiteral("providerAuthFailed")), true},
        {"502 Bad Gateway", QStringLiteral("HTTP 502: Bad Gateway"), false},
    };
    for (const Case &c : cases) {
        // Each case starts with the flag down and a token set again.
        expired = false;
        harness->session->setAccessToken(QStringLiteral("token-1"));
        server.pieces = {{0, ScriptedHttp::head(c.status) + "{\"code\":\"x\"}\n"}};
        Recorded recorded;
        run(recorded);
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorded.ended(); }, 5000)) << c.status.constData();
        EXPECT_EQ(recorded.errors, QStringList {c.message}) << c.status.constData();
        EXPECT_TRUE(recorded.steps.isEmpty());
        EXPECT_EQ(expired, c.endsSignIn) << c.status.constData();
    }
}

TEST_F(RunStreamReaderTest, ASilentServiceEndsTheRunButHeartbeatsKeepItAlive)
{
    // One call event and then neither more bytes nor a close, so only the idle limit can end this
    // run.
    server.closeAtEnd = false;
    server.pieces = {{0, ScriptedHttp::head() + "{\"event\":\"tool_call\",\"toolCallId\":\"c1\"}\n"}};
    Recorded silent;
    run(silent, 600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.ended(); }, 5000));
    // The stalled message is the localized one with count 0, and the step already received is
    // kept.
    EXPECT_EQ(silent.errors,
              QStringList {t(QStringLiteral("agentStreamStalled"), {{QStringLiteral("count"), 0}})});
    EXPECT_EQ(silent.steps.size(), 1);

    server.closeAtEnd = true;
    server.pieces = {{0, ScriptedHttp::head()}};
    for (int i = 0; i < 12; ++i) // 1.2 s in all, twice the limit
        server.pieces.append({100, "{\"event\":\"heartbeat\"}\n"});
    server.pieces.append({100, "{\"event\":\"done\",\"content\":\"fine\"}\n"});
    Recorded beating;
    // Heartbeats 100 ms apart keep every silence well under the 600 ms limit, though the run lasts
    // twice that long.
    run(beating, 600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return beating.ended(); }, 5000));
    EXPECT_EQ(beating.errors, QStringList());
    EXPECT_EQ(beating.done, QStringList {QStringLiteral("fine")});
}

TEST_F(RunStreamReaderTest, AfterCancelNothingIsReported)
{
    server.pieces = {{0, ScriptedHttp::head() + "{\"event\":\"text\",\"fullText\":\"a\"}\n"},
                     {150, "{\"event\":\"text\",\"fullText\":\"ab\"}\n"},
                     {50, "{\"event\":\"done\",\"content\":\"ab\"}\n"}};
    Recorded recorded;
    // A short idle limit, so the wait below also outlasts it.
    const AgentApi::Cancel cancel = run(recorded, 300);
    // Cancel comes after the first text arrives, while the second text and done are still
    // scheduled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorded.texts.isEmpty(); }, 5000));
    cancel();
    QTest::qWait(600); // past the rest of the script and the idle limit
    EXPECT_EQ(recorded.order, QStringList {QStringLiteral("text")});
    cancel(); // a second cancel of an ended run is harmless

    // A stream cut before any event ends with the empty text and no notice.
    server.pieces = {{0, ScriptedHttp::head()}};
    Recorded empty;
    run(empty);
    ASSERT_TRUE(QTest::qWaitFor([&] { return empty.ended(); }, 5000));
    EXPECT_EQ(empty.done, QStringList {QString()});
    EXPECT_TRUE(empty.steps.isEmpty());
}

TEST_F(RunStreamReaderTest, AnUnreachableServiceIsANetworkFailure)
{
    // The port is kept only to print it on failure.
    const quint16 port = server.serverPort();
    // Closing the listener leaves nothing on that port, so the connection is refused.
    server.close();
    Recorded recorded;
    run(recorded);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorded.ended(); }, 5000)) << port;
    ASSERT_EQ(recorded.errors.size(), 1);
    // The wording is not pinned, only that a non-empty error message is given.
    EXPECT_FALSE(recorded.errors[0].isEmpty());
}

} // namespace
