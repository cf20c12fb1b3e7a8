#pragma once

#include "agentapi/NdjsonLines.h"
#include "agentapi/RunEvents.h"
#include "model/AssistantTypes.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

class QNetworkReply;

namespace brivane::client {

class ApiClient;

// What one run asks of the agent.
struct RunRequest
{
    QString agentType;
    QString sessionId; // a service session, never a local draft
    QString message; // the whole composed message
    std::optional<QString> terminalSessionId;
    QString preferredLanguage; // "zh-CN" or "en-US"

    QJsonObject toJson() const;
};

// What a run reports. Exactly one of onDone and onError ends a run that was not cancelled.
struct RunCallbacks
{
    std::function<void(const RunStep &step)> onStep; // a new step, or an update with only the changed fields
    std::function<void(const QString &text)> onText; // the whole reply so far: replace, do not append
    std::function<void(const QString &finalText)> onDone;
    std::function<void(const QString &message)> onError; // already worded for the user
};

// Reads one run's stream: POST "/api/v1/agent-runs/stream", one JSON event per line, handled as the bytes
// arrive. The request has no time limit of its own, but a service that sends nothing at all (not even its
// heartbeat, every 10 s) for `idleLimitMs` ends the run with an error. After cancel() nothing is reported.
// The reader deletes itself once the run has ended.
class RunStreamReader : public QObject
{
    Q_OBJECT
public:
    static inline const QString PATH = QStringLiteral("/api/v1/agent-runs/stream");
    static constexpr int DEFAULT_IDLE_LIMIT_MS = 60000;

    RunStreamReader(ApiClient &api, RunRequest request, RunCallbacks callbacks,
                    int idleLimitMs = DEFAULT_IDLE_LIMIT_MS, QObject *parent = nullptr);
    ~RunStreamReader() override;

    void start();
    void cancel();

private:
    void onReadyRead();
    void onFinished();
    void onIdle();
    void emitOutput(const RunEventTranslator::Output &output);
    void fail(const QString &message);
    void end();
    static bool successStatus(int status) { return status >= 200 && status <= 299; }
    int status() const;

    ApiClient &m_api;
    RunRequest m_request;
    RunCallbacks m_callbacks;
    int m_idleLimitMs;
    QPointer<QNetworkReply> m_reply;
    std::optional<QString> m_sentToken;
    NdjsonLines m_lines;
    RunEventTranslator m_translator;
    QTimer m_idleTimer;
    bool m_ended = false;
};

} // namespace brivane::client
