#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWebSocket;

namespace brivane::client {

class ApiClient;
struct ApiEnvelope;

// What a terminal channel needs from the rest of the client.
struct TerminalChannelContext
{
    ApiClient &api;
    // The service's base URL of the moment (the stream is opened on its host and port).
    std::function<QString()> serviceBaseUrl;
    // Asks the connection list to be loaded again, so a dropped SSH link shows in its status.
    std::function<void()> refreshConnections;
    // The sign-in-expired reason in the user's language.
    std::function<QString()> signInExpiredText;
};

// The transport of one terminal: the stream "/ws/terminal" when it becomes ready in time, otherwise the
// REST session with its read loop and batched input. It produces the bytes to write into the terminal
// (the service's output and the client's coloured notices) and takes the terminal's input.
//
// A channel is live once the service confirmed a session, and ends disconnected; it never comes back to
// life: reconnecting builds a new channel. Every later event of a stream or an answer for a channel
// that ended is dropped.
class TerminalChannel : public QObject
{
    Q_OBJECT
public:
    static constexpr int STREAM_READY_TIMEOUT_MS = 3500;
    static constexpr int REST_OPEN_TIMEOUT_MS = 15000;
    static constexpr int READ_INTERVAL_MS = 50;
    static constexpr int READ_FAILURES_TOLERATED = 3;
    static constexpr int INPUT_BATCH_MS = 10;
    static inline const QString DISCONNECT_MARKER = QStringLiteral("[连接已断开]");

    static inline const QString OPEN_PATH = QStringLiteral("/api/v1/ssh/terminal/open");
    static inline const QString WRITE_PATH = QStringLiteral("/api/v1/ssh/terminal/write");
    static inline const QString READ_PATH = QStringLiteral("/api/v1/ssh/terminal/read");
    static inline const QString RESIZE_PATH = QStringLiteral("/api/v1/ssh/terminal/resize");
    static inline const QString CLOSE_PATH = QStringLiteral("/api/v1/ssh/terminal/close");

    TerminalChannel(TerminalChannelContext context, QString connectionId, QSize size, QObject *parent = nullptr);
    ~TerminalChannel() override;

    // The open sequence: stream first, REST when the stream does not become ready. Runs once.
    void open();

    const QString &connectionId() const { return m_connectionId; }
    // The live session; none before the service confirmed one and after the channel ended.
    const std::optional<QString> &sessionId() const { return m_session; }
    bool connecting() const { return m_connecting; }
    bool disconnected() const { return m_disconnected; }
    bool streaming() const { return m_socket != nullptr; }
    bool readLoopRunning() const { return m_pollTimer.isActive(); }
    QSize lastSentSize() const { return m_lastSentSize; }

    // Terminal input (keys, pastes, answers to the program's queries).
    void sendInput(const QString &input);
    // The terminal's size changed; sent only when it differs from the size last announced.
    void announceSize(int cols, int rows);
    // A REST resize that leaves the announced size alone (after a font change); errors are ignored.
    void resizeDirectly(int cols, int rows);
    void markDisconnected(const QString &reason);
    // The view takes the terminal down or puts it up again.
    void stopReadLoop();
    void startReadLoop();

    // Ends the channel and closes its session on the service, also after the channel was marked
    // disconnected (the session may still be there). Safe to call more than once.
    void destroy();
    // For a sign-out: sends the close of the session as a keep-alive request and forgets it, so a later
    // destroy() sends nothing more.
    void sendCloseAsKeepalive();

Q_SIGNALS:
    // Bytes to write into the terminal, in the order they are to appear.
    void output(const QByteArray &bytes);
    void sessionChanged(const std::optional<QString> &sessionId);
    // Enter was pressed in a channel that has ended.
    void reconnectRequested();
    // The open sequence is over, whatever its outcome.
    void opened();
    void stateChanged();

private:
    enum class StreamOutcome { Pending, Ready, Failed };

    void startStream();
    void onStreamText(const QString &text);
    void onStreamFrame(const QJsonObject &frame);
    void onStreamError(const QString &message);
    void onStreamClosed();
    void settleStream(bool ready);
    void detachStream();
    void afterStream(bool ready);
    QCoro::Task<> openThroughRest();
    void failOpen(const QString &notice);
    void finishOpening();

    QCoro::Task<> readOnce();
    void onReadTick();
    void flushInput();
    QCoro::Task<> writeInput(QString input);
    void setSession(std::optional<QString> sessionId);
    void write(const QByteArray &bytes);
    void writeOutput(const QString &text);
    bool sendFrame(const QJsonObject &frame);
    static QString endedReason(const QString &reason);

    TerminalChannelContext m_context;
    QString m_connectionId;
    QSize m_lastSentSize;

    std::optional<QString> m_session;
    // The session to close when the channel is destroyed: kept after a disconnect, since the service may
    // still hold the session, and it counts against the user's limit until closed.
    std::optional<QString> m_sessionToClose;
    bool m_connecting = true;
    bool m_disconnected = false;
    bool m_destroyed = false;
    bool m_openStarted = false;
    bool m_openFinished = false;

    QWebSocket *m_socket = nullptr;
    StreamOutcome m_streamOutcome = StreamOutcome::Pending;
    QTimer m_readyTimer;

    QTimer m_pollTimer;
    bool m_readInFlight = false;
    int m_readFailures = 0;

    bool m_writeInFlight = false;
    QString m_pendingWrite;
    QStringList m_inputBuffer;
    QTimer m_inputFlushTimer;
    bool m_polling = false;
};

} // namespace brivane::client
