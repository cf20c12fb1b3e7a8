/*
 * Runs one streamed agent request. start posts the run body; each readyRead chunk then passes
 * through NdjsonLines and the RunEventTranslator to the caller's step and text callbacks. An idle
 * timer, restarted whenever a complete line arrives, fails the run if the service goes quiet.
 * Every way out (done, failure, timeout, cancel) goes through m_ended and end(), which clears the
 * callbacks, aborts the reply and deletes the reader later. As a result, at most one of onDone or
 * onError ever fires.
 */
#include "agentapi/RunStreamReader.h"

#include "agentapi/AgentErrors.h"
#include "api/ApiClient.h"
#include "api/ServiceSession.h"
#include "i18n/LanguageStore.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace brivane::client {

QJsonObject RunRequest::toJson() const
{
    QJsonObject body {{QStringLiteral("sessionId"), sessionId},
                      {QStringLiteral("agentType"), agentType},
                      {QStringLiteral("message"), message},
                      {QStringLiteral("preferredLanguage"), preferredLanguage}};
    // terminalSessionId is sent only when it is present and non-empty.
    if (terminalSessionId && !terminalSessionId->isEmpty())
        body.insert(QStringLiteral("terminalSessionId"), *terminalSessionId);
    return body;
}

RunStreamReader::RunStreamReader(ApiClient &api, RunRequest request, RunCallbacks callbacks, int idleLimitMs,
                                 QObject *parent)
    : QObject(parent), m_api(api), m_request(std::move(request)), m_callbacks(std::move(callbacks)),
      m_idleLimitMs(idleLimitMs)
{
    // Single shot: onReadyRead re-arms the timer on each complete line, so it measures the gap
    // since the last line, not the length of the whole run.
    m_idleTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, &RunStreamReader::onIdle);
}

RunStreamReader::~RunStreamReader()
{
    // Covers destruction without end(), as when the parent is deleted. Disconnecting first keeps
    // the abort from calling back into an object that is being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void RunStreamReader::start()
{
    // The same URL, headers and redirect policy as every other call; only the time limit differs.
    QNetworkRequest request = m_api.keepaliveRequest(PATH).request;
    if (!m_api.isAllowed(request.url())) {
        const QString url = request.url().toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
        // The failure is deferred to the event loop, so the caller receives the cancel closure
        // before onError runs and the deleteLater in end() happens after start returns.
        QTimer::singleShot(0, this, [this, url] {
            fail(QStringLiteral("Refused to connect to %1: not an allowed service origin").arg(url));
        });
        return;
    }
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // The token sent is remembered, so a 401 expires the session only if no newer token has
    // replaced it in the meantime.
    m_sentToken = m_api.session().getAccessToken();
    m_reply = m_api.network().post(request, QJsonDocument(m_request.toJson()).toJson(QJsonDocument::Compact));
    connect(m_reply, &QNetworkReply::readyRead, this, &RunStreamReader::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &RunStreamReader::onFinished);
    m_idleTimer.start(m_idleLimitMs);
}

void RunStreamReader::cancel()
{
    if (m_ended)
        return;
    m_ended = true;
    end();
}

int RunStreamReader::status() const
{
    return m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

void RunStreamReader::onReadyRead()
{
    // The body of a non-success status is not parsed as events; onFinished reports it instead.
    if (m_ended || !successStatus(status()))
        return;
    const NdjsonLines::Result lines = m_lines.feed(m_reply->readAll());
    // Only a complete line counts as activity; a partial chunk does not re-arm the timer.
    if (lines.completeLines > 0)
        m_idleTimer.start(m_idleLimitMs);
    for (const QJsonObject &event : lines.objects) {
        emitOutput(m_translator.handle(event));
        if (m_ended)
            return; // a callback cancelled the run
    }
}

void RunStreamReader::emitOutput(const RunEventTranslator::Output &output)
{
    for (const RunStep &step : output.steps) {
        // Checked before each step because a callback may cancel or fail the run partway through a
        // batch.
        if (m_ended)
            return;
        if (m_callbacks.onStep)
            m_callbacks.onStep(step);
    }
    if (output.text && !m_ended && m_callbacks.onText)
        m_callbacks.onText(*output.text);
}

void RunStreamReader::onFinished()
{
    if (m_ended)
        return;
    const int code = status();
    // Status 0 means no HTTP status was received; the network error branch below handles that
    // case.
    if (code != 0 && !successStatus(code)) {
        if (code == 401 && m_sentToken && m_api.session().getAccessToken() == m_sentToken)
            m_api.session().expireSession();
        const QString reason = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        fail(classifyAgentError(QStringLiteral("HTTP %1: %2").arg(code).arg(reason)));
        return;
    }
    if (m_reply->error() != QNetworkReply::NoError) {
        const QString message = m_reply->errorString();
        fail(classifyAgentError(message.isEmpty() ? t(QStringLiteral("networkError")) : message));
        return;
    }
    // A success status without a body is treated as a failure, since no events can follow.
    if (code == 204 || code == 205) {
        fail(t(QStringLiteral("noResponseBody")));
        return;
    }
    // Drains any bytes readyRead has not yet delivered, before finish() decides whether the run
    // was cut off.
    onReadyRead();
    if (m_ended)
        return;
    emitOutput(m_translator.finish(m_request.preferredLanguage));
    if (m_ended)
        return;
    m_ended = true;
    // The callback and the reply text are copied first, because end() clears m_callbacks and
    // schedules deletion.
    const auto onDone = m_callbacks.onDone;
    const QString text = m_translator.replyText();
    end();
    if (onDone)
        onDone(text);
}

void RunStreamReader::onIdle()
{
    if (m_ended)
        return;
    // The limit is shown in whole seconds; for example, 90000 ms shows as 90.
    fail(t(QStringLiteral("agentStreamStalled"), {{QStringLiteral("count"), m_idleLimitMs / 1000}}));
}

void RunStreamReader::fail(const QString &message)
{
    if (m_ended)
        return;
    m_ended = true;
    const auto onError = m_callbacks.onError;
    end();
    if (onError)
        onError(message);
}

void RunStreamReader::end()
{
    m_idleTimer.stop();
    m_callbacks = {};
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    // Deletion is deferred, so a caller still running on this object, such as onFinished, can
    // return first.
    deleteLater();
}

} // namespace brivane::client
