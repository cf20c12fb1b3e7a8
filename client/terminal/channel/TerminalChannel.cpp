/*
 * Carries one terminal over the WebSocket stream when it becomes ready in time, otherwise over a
 * REST session with a read loop. open starts the stream; settleStream records the stream's outcome
 * once (ready, failed or timed out), and afterStream then finishes opening, gives up after a
 * disconnect, or runs openThroughRest. Output from frames or reads leaves through the output
 * signal; input goes out as stream frames or as batched REST writes sent one at a time.
 * markDisconnected ends the live state once, and destroy also closes the last session on the
 * service. The coroutines hold a QPointer to the channel and recheck its flags after each await,
 * since the channel may have been destroyed or ended meanwhile.
 */
#include "channel/TerminalChannel.h"

#include "api/ApiClient.h"
#include "api/ServiceSession.h"
#include "channel/StreamErrorClass.h"
#include "channel/TerminalNotices.h"
#include "channel/TerminalStreamUrl.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

#include <utility>

namespace brivane::client {

namespace {

using terminalNotices::Colour;

// Together these recognise a REST read answer that says the session no longer exists.
const QString kIllegalParameter = QStringLiteral("ILLEGAL_PARAMETER");
const QString kMissing = QStringLiteral("不存在");

} // namespace

TerminalChannel::TerminalChannel(TerminalChannelContext context, QString connectionId, QSize size, QObject *parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_connectionId(std::move(connectionId))
    , m_lastSentSize(size)
{
    // With no `ready` within 3500 ms the stream is dropped and settled as failed, which leads to
    // REST.
    m_readyTimer.setSingleShot(true);
    m_readyTimer.setTimerType(Qt::PreciseTimer);
    m_readyTimer.setInterval(STREAM_READY_TIMEOUT_MS);
    connect(&m_readyTimer, &QTimer::timeout, this, [this] {
        detachStream();
        settleStream(false);
    });
    // Repeating, unlike the other two timers: the read loop ticks every 50 ms.
    m_pollTimer.setInterval(READ_INTERVAL_MS);
    connect(&m_pollTimer, &QTimer::timeout, this, &TerminalChannel::onReadTick);
    // The first key starts a 10 ms window; keys arriving within it join the same batch.
    m_inputFlushTimer.setSingleShot(true);
    m_inputFlushTimer.setInterval(INPUT_BATCH_MS);
    connect(&m_inputFlushTimer, &QTimer::timeout, this, &TerminalChannel::flushInput);
}

TerminalChannel::~TerminalChannel()
{
    destroy();
}

void TerminalChannel::open()
{
    // Later calls, and calls after destroy, do nothing.
    if (m_openStarted || m_destroyed)
        return;
    m_openStarted = true;
    startStream();
}

// --- the stream -----------------------------------------------------------------------------------------

void TerminalChannel::startStream()
{
    // The URL carries the last announced size, so the service opens the stream at the terminal's
    // size.
    const Result<QUrl> url = terminalStreamUrl(m_context.serviceBaseUrl(), m_connectionId, m_lastSentSize.width(),
                                               m_lastSentSize.height());
    // With no usable URL the stream is settled as failed at once, which sends afterStream to REST.
    if (!url || !m_context.api.isAllowed(*url)) {
        // Nothing to try on this address; REST answers with its own error when the address is wrong.
        settleStream(false);
        return;
    }
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &TerminalChannel::onStreamText);
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] { onStreamError({}); });
    connect(m_socket, &QWebSocket::disconnected, this, &TerminalChannel::onStreamClosed);
    // The timer starts before open, so the connect time counts toward the ready timeout.
    m_readyTimer.start();
    m_socket->open(*url);
}

void TerminalChannel::onStreamText(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Before the outcome is settled an unreadable frame fails the stream; after `ready` it is
    // dropped.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        if (m_streamOutcome == StreamOutcome::Pending) {
            detachStream();
            settleStream(false);
        }
        return;
    }
    onStreamFrame(document.object());
}

void TerminalChannel::onStreamFrame(const QJsonObject &frame)
{
    const QString type = frame.value(QLatin1String("type")).toString();
    if (type == QLatin1String("auth_required")) {
        // Without a token the stream cannot authenticate, so it fails and REST is tried.
        const std::optional<QString> token = m_context.api.session().getAccessToken();
        if (!token) {
            detachStream();
            settleStream(false);
            return;
        }
        sendFrame({{QStringLiteral("type"), QStringLiteral("auth")}, {QStringLiteral("token"), *token}});
    } else if (type == QLatin1String("ready")) {
        // A `ready` arriving after the outcome was settled, such as after the timeout, is ignored.
        if (m_streamOutcome != StreamOutcome::Pending)
            return;
        m_connecting = false;
        m_disconnected = false;
        // The session is set before settling so afterStream sees it and finishes opening instead
        // of going to REST.
        setSession(frame.value(QLatin1String("sessionId")).toString());
        settleStream(true);
    } else if (type == QLatin1String("output")) {
        const QJsonValue output = frame.value(QLatin1String("output"));
        if (output.isString())
            writeOutput(output.toString());
    } else if (type == QLatin1String("error")) {
        const QString message = frame.value(QLatin1String("message")).toString();
        // The first three classes mark the channel disconnected before settling, so afterStream
        // finishes without REST; Other before `ready` only fails the stream, so REST is tried;
        // Other after `ready` is shown as a red line and the stream stays up.
        switch (classifyStreamError(message)) {
        case StreamErrorClass::SignInExpired:
            markDisconnected(m_context.signInExpiredText());
            m_context.api.session().expireSession();
            break;
        case StreamErrorClass::LinkDown:
            markDisconnected(message);
            break;
        case StreamErrorClass::SessionGone:
            markDisconnected(QStringLiteral("会话已失效"));
            break;
        case StreamErrorClass::Other:
            if (m_streamOutcome == StreamOutcome::Ready) {
                write(terminalNotices::line(Colour::Red, message.isEmpty() ? QStringLiteral("终端通信错误") : message));
                return;
            }
            break;
        }
        // After `ready`, settleStream is a no-op here and the error just ends the stream.
        detachStream();
        settleStream(false);
    } else if (type == QLatin1String("closed")) {
        markDisconnected(endedReason(frame.value(QLatin1String("reason")).toString()));
    }
}

// Used both for the stream's `closed` frame and for the REST read's `ended` field; an unknown
// reason gets the general text.
QString TerminalChannel::endedReason(const QString &reason)
{
    if (reason == QLatin1String("idle_timeout"))
        return QStringLiteral("终端空闲超时");
    if (reason == QLatin1String("link_closed"))
        return QStringLiteral("连接已断开");
    return QStringLiteral("终端会话已关闭");
}

void TerminalChannel::onStreamError(const QString &)
{
    if (m_streamOutcome != StreamOutcome::Pending)
        return; // after ready, the close that follows decides
    detachStream();
    settleStream(false);
}

void TerminalChannel::onStreamClosed()
{
    // A null socket means detachStream already ran and the socket is no longer this channel's.
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->deleteLater();
    m_socket = nullptr;
    // A close before `ready` fails the stream and leads to REST; after `ready` it ends the
    // channel.
    if (m_streamOutcome == StreamOutcome::Pending)
        settleStream(false);
    else
        markDisconnected(QStringLiteral("终端连接已关闭"));
}

void TerminalChannel::detachStream()
{
    if (!m_socket)
        return;
    QWebSocket *socket = m_socket;
    m_socket = nullptr;
    // Signals are cut and the member cleared before abort, so the abort's own error or
    // disconnected signals cannot re-enter onStreamError or onStreamClosed; deleteLater because
    // this may run inside one of the socket's own signals.
    socket->disconnect(this);
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->abort();
    socket->deleteLater();
}

void TerminalChannel::settleStream(bool ready)
{
    // Only the first outcome counts, and stopping the timer keeps a late timeout from settling
    // again.
    if (m_streamOutcome != StreamOutcome::Pending)
        return;
    m_streamOutcome = ready ? StreamOutcome::Ready : StreamOutcome::Failed;
    m_readyTimer.stop();
    afterStream(ready);
}

void TerminalChannel::afterStream(bool ready)
{
    if (m_destroyed)
        return;
    if (ready && m_session) {
        finishOpening();
        return;
    }
    // m_disconnected here comes from an error frame that already gave its reason, so REST is not
    // tried.
    if (m_disconnected) {
        if (m_context.refreshConnections)
            m_context.refreshConnections();
        finishOpening();
        return;
    }
    openThroughRest();
}

// --- REST -------------------------------------------------------------------------------------------------

QCoro::Task<> TerminalChannel::openThroughRest()
{
    // timedOut is shared with the timer lambda so the coroutine can tell, after its await, whether
    // the open already failed.
    QPointer<TerminalChannel> self(this);
    auto timedOut = std::make_shared<bool>(false);
    // The timer uses this as context, so it never fires for a destroyed channel; if it fires
    // first, the open fails and a later answer's session is closed rather than used.
    QTimer::singleShot(REST_OPEN_TIMEOUT_MS, Qt::PreciseTimer, this, [this, timedOut] {
        if (m_openFinished)
            return;
        *timedOut = true;
        failOpen(terminalNotices::line(Colour::Red, QString::fromUtf8("连接错误: %1").arg(QString::fromUtf8("打开终端超时")),
                                       false));
    });
    const QJsonObject body {{QString::fromUtf8("connectionId"), m_connectionId},
                            {QString::fromUtf8("cols"), m_lastSentSize.width()},
                            {QString::fromUtf8("rows"), m_lastSentSize.height()}};
    ApiClient &api = m_context.api;
    const ApiEnvelope answer = co_await api.apiPost(OPEN_PATH, QJsonValue(body));
    const QString sessionId = answer.hasData() ? answer.data.toObject().value(QLatin1String("sessionId")).toString()
                                               : QString();
    if (!self || *timedOut || m_destroyed) {
        // Too late for this channel: the session the service opened must not linger.
        if (!sessionId.isEmpty())
            api.apiPost(CLOSE_PATH, std::nullopt, {{QString::fromUtf8("sessionId"), sessionId}});
        co_return;
    }
    if (!answer.hasData() || sessionId.isEmpty()) {
        failOpen(terminalNotices::line(Colour::Red, QString::fromUtf8("打开终端失败: %1").arg(answer.info), false));
        co_return;
    }
    m_connecting = false;
    m_disconnected = false;
    // m_polling makes sendInput batch keys for REST writes instead of stream frames.
    m_polling = true;
    setSession(sessionId);
    const QString initial = answer.data.toObject().value(QLatin1String("initialOutput")).toString();
    // Initial output is written before the read loop starts, so it comes before any read's output.
    if (!initial.isEmpty())
        writeOutput(initial);
    startReadLoop();
    finishOpening();
}

void TerminalChannel::failOpen(const QString &notice)
{
    write(notice.toUtf8());
    m_connecting = false;
    m_disconnected = true;
    // Clearing the session leaves m_sessionToClose alone, since setSession only overwrites it with
    // a new id.
    setSession(std::nullopt);
    if (m_context.refreshConnections)
        m_context.refreshConnections();
    finishOpening();
}

void TerminalChannel::finishOpening()
{
    // opened is emitted at most once, whether the open ends through the stream, REST or failure.
    if (m_openFinished)
        return;
    m_openFinished = true;
    m_connecting = false;
    Q_EMIT stateChanged();
    Q_EMIT opened();
}

void TerminalChannel::startReadLoop()
{
    // Refuses on an ended channel or one without a session; the first read runs at once rather
    // than after 50 ms.
    if (m_disconnected || m_destroyed || !m_session)
        return;
    m_readFailures = 0;
    m_pollTimer.start();
    onReadTick();
}

void TerminalChannel::stopReadLoop()
{
    m_pollTimer.stop();
}

void TerminalChannel::onReadTick()
{
    // One read at a time: a read that overtook another could write its output first.
    if (m_readInFlight)
        return;
    readOnce();
}

QCoro::Task<> TerminalChannel::readOnce()
{
    if (!m_session)
        co_return;
    QPointer<TerminalChannel> self(this);
    // The id is captured so an answer for an earlier session is dropped by the check below.
    const QString sessionId = *m_session;
    m_readInFlight = true;
    QueryMap query;
    query.append({QString::fromUtf8("sessionId"), sessionId});
    const ApiEnvelope answer = co_await m_context.api.apiGet(READ_PATH, query);
    if (!self)
        co_return;
    // Cleared only if the channel still exists, and before the other checks, so later ticks can
    // read again.
    m_readInFlight = false;
    if (m_disconnected || m_destroyed || m_session != sessionId)
        co_return;
    if (answer.ok()) {
        m_readFailures = 0;
        const QJsonObject data = answer.data.toObject();
        const QString output = data.value(QLatin1String("output")).toString();
        if (!output.isEmpty())
            writeOutput(output);
        const QString ended = data.value(QLatin1String("ended")).toString();
        if (!ended.isEmpty())
            markDisconnected(endedReason(ended));
        co_return;
    }
    if (answer.code == kIllegalParameter && answer.info.contains(kMissing)) {
        markDisconnected(QString::fromUtf8("会话已失效"));
        co_return;
    }
    // Counts failures in a row: any good answer resets the count, so fail, fail, ok, fail leaves
    // it at 1 and only a third consecutive failure ends the channel.
    if (++m_readFailures >= READ_FAILURES_TOLERATED)
        markDisconnected(QString::fromUtf8("连接异常"));
}

// --- input and size ---------------------------------------------------------------------------------------

void TerminalChannel::sendInput(const QString &input)
{
    if (m_destroyed)
        return;
    if (m_disconnected || !m_session) {
        // On an ended channel only Enter, and only while no reconnect is under way, asks for a
        // reconnect; other input is dropped.
        if (input == QLatin1String("\r") && m_disconnected && !m_connecting)
            Q_EMIT reconnectRequested();
        return;
    }
    if (m_polling) {
        m_inputBuffer.append(input);
        if (!m_inputFlushTimer.isActive())
            m_inputFlushTimer.start();
        return;
    }
    // If the socket is not connected the input falls back to a REST write.
    if (!sendFrame({{QStringLiteral("type"), QStringLiteral("input")}, {QStringLiteral("input"), input}}))
        writeInput(input);
}

void TerminalChannel::flushInput()
{
    // Keys "l", "s", "\r" typed within 10 ms go out as one write "ls\r".
    const QString joined = m_inputBuffer.join(QString());
    m_inputBuffer.clear();
    if (m_session && !m_disconnected && !joined.isEmpty())
        writeInput(joined);
}

QCoro::Task<> TerminalChannel::writeInput(QString input)
{
    // One write at a time, like reads: a later write could otherwise reach the shell first. What is
    // typed meanwhile goes out together once the write under way has been answered.
    if (m_writeInFlight) {
        m_pendingWrite += input;
        co_return;
    }
    QPointer<TerminalChannel> self(this);
    m_writeInFlight = true;
    // Each pass posts what it has, then takes what arrived meanwhile: writing "a" while "b" and
    // "c" are typed gives a second post "bc"; the loop stops when nothing more arrived.
    while (!input.isEmpty()) {
        const QJsonObject body {{QString::fromUtf8("sessionId"), m_session.value_or(QString())},
                                {QString::fromUtf8("input"), input}};
        const ApiEnvelope answer = co_await m_context.api.apiPost(WRITE_PATH, QJsonValue(body));
        if (!self)
            co_return;
        // Once the channel has ended, queued input is dropped.
        if (m_destroyed || m_disconnected || !m_session) {
            m_pendingWrite.clear();
            break;
        }
        // A failed write is reported but the next batch is still sent.
        if (!answer.ok())
            write(terminalNotices::line(Colour::Red, QString::fromUtf8("输入发送失败")));
        input = std::exchange(m_pendingWrite, QString());
    }
    m_writeInFlight = false;
}

void TerminalChannel::announceSize(int cols, int rows)
{
    if (QSize(cols, rows) == m_lastSentSize || m_destroyed)
        return;
    // Recorded even without a session, so a later stream URL or REST open uses the newest size.
    m_lastSentSize = QSize(cols, rows);
    if (!m_session || m_disconnected)
        return;
    if (!sendFrame({{QStringLiteral("type"), QStringLiteral("resize")},
                    {QStringLiteral("cols"), cols},
                    {QStringLiteral("rows"), rows}}))
        resizeDirectly(cols, rows);
}

void TerminalChannel::resizeDirectly(int cols, int rows)
{
    if (!m_session || m_disconnected || m_destroyed)
        return;
    const QJsonObject body {{QStringLiteral("sessionId"), *m_session},
                            {QStringLiteral("cols"), cols},
                            {QStringLiteral("rows"), rows}};
    // The answer is not awaited.
    m_context.api.apiPost(RESIZE_PATH, QJsonValue(body));
}

bool TerminalChannel::sendFrame(const QJsonObject &frame)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    return true;
}

// --- ending ------------------------------------------------------------------------------------------------

void TerminalChannel::markDisconnected(const QString &reason)
{
    // Only the first reason is shown; later calls do nothing.
    if (m_disconnected || m_destroyed)
        return;
    m_disconnected = true;
    m_connecting = false;
    m_pollTimer.stop();
    m_inputFlushTimer.stop();
    m_inputBuffer.clear();
    detachStream();
    // The session is cleared, but m_sessionToClose stays so destroy can still close it on the
    // service.
    setSession(std::nullopt);
    write(terminalNotices::disconnected(reason));
    Q_EMIT stateChanged();
}

void TerminalChannel::destroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    m_pollTimer.stop();
    m_readyTimer.stop();
    m_inputFlushTimer.stop();
    m_inputBuffer.clear();
    detachStream();
    // The close is posted once and then forgotten, so a second destroy sends nothing.
    if (m_sessionToClose) {
        m_context.api.apiPost(CLOSE_PATH, std::nullopt, {{QStringLiteral("sessionId"), *m_sessionToClose}});
        m_sessionToClose.reset();
    }
    m_session.reset();
}

void TerminalChannel::sendCloseAsKeepalive()
{
    if (!m_sessionToClose)
        return;
    ApiClient &api = m_context.api;
    api.sendKeepalive(api.keepaliveRequest(CLOSE_PATH, {{QStringLiteral("sessionId"), *m_sessionToClose}}));
    m_sessionToClose.reset();
}

// --- helpers --------------------------------------------------------------------------------------------------

void TerminalChannel::setSession(std::optional<QString> sessionId)
{
    // The id to close is only replaced by a new one, never cleared here, so ending a session keeps
    // it closable.
    if (sessionId)
        m_sessionToClose = sessionId;
    m_session = std::move(sessionId);
    Q_EMIT sessionChanged(m_session);
}

void TerminalChannel::write(const QByteArray &bytes)
{
    Q_EMIT output(bytes);
}

void TerminalChannel::writeOutput(const QString &text)
{
    // The marker text is ordinary output here: only the service's own end signal ends the channel.
    write(text.toUtf8());
}

} // namespace brivane::client
