/*
 * Sends requests to the service. Each URL is built from the base URL, path and query and is
 * refused unless it is valid and on the allow list; the session's auth headers are attached, and
 * interpretReply turns the reply into an ApiEnvelope. JSON requests run under one timeout and
 * uploads under a cancel object, and both expire the session only when the token they sent is
 * still current. Keepalives are requests whose replies are ignored; they are tracked until they
 * finish and can be held back behind ones in flight, and drainKeepalives blocks until they settle
 * or a deadline passes.
 */
#include "api/ApiClient.h"

#include "api/ServiceSession.h"
#include "api/SignOutReset.h"
#include "i18n/LanguageStore.h"

#include <QEventLoop>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <utility>

namespace brivane::client {

ApiClient::ApiClient(BaseUrl serviceBaseUrl, OriginAllowList allowList, ServiceSession &session, QObject *parent)
    : QObject(parent)
    , m_serviceBaseUrl(std::move(serviceBaseUrl))
    , m_allowList(std::move(allowList))
    , m_session(session)
    , m_network(new QNetworkAccessManager(this))
    , m_signOutReset(new SignOutReset(*this, session))
{
}

ApiEnvelope ApiClient::refused(const QUrl &url)
{
    // User info and query are stripped from the URL shown in the message.
    return {ApiEnvelope::NETWORK_ERROR,
            QStringLiteral("Refused to connect to %1: not an allowed service origin").arg(url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery))};
}

QNetworkRequest ApiClient::prepare(const QUrl &url)
{
    QNetworkRequest request(url);
    // Redirects come back as replies instead of being followed, and the cache is bypassed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    for (const auto &[name, value] : m_session.authHeaders())
        request.setRawHeader(name, value);
    return request;
}

ApiEnvelope ApiClient::finish(QNetworkReply &reply, const std::optional<QString> &sentToken)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool answered = status.isValid();
    // Only a successful answer's body is read.
    const int code = answered ? status.toInt() : 0;
    // A code of 0 means there was no HTTP answer, as on a transport failure; neither its body nor
    // any non-2xx body is read.
    const QByteArray body = (code >= 200 && code <= 299) ? reply.readAll() : QByteArray();
    const QString transportError = reply.error() == QNetworkReply::NoError ? QString() : reply.errorString();
    auto outcome = interpretReply(code, reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(),
                                  body, transportError);
    // The session expires only when it still holds the token this request sent, so a late
    // rejection of an old token leaves a newer session alone.
    if (outcome.expireSession && sentToken && m_session.getAccessToken() == sentToken)
        m_session.expireSession();
    return outcome.envelope;
}

QCoro::Task<ApiEnvelope> ApiClient::request(QByteArray verb, QString path, std::optional<QJsonValue> body,
                                            QueryMap query)
{
    const QUrl url(m_serviceBaseUrl() + path + buildQuery(query));
    if (!url.isValid() || !m_allowList.allows(url))
        co_return refused(url);

    // Taken before sending, for the comparison in finish.
    const std::optional<QString> sentToken = m_session.getAccessToken();
    QNetworkRequest request = prepare(url);
    QByteArray payload;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        payload = body->isArray() ? QJsonDocument(body->toArray()).toJson(QJsonDocument::Compact)
                                  : QJsonDocument(body->toObject()).toJson(QJsonDocument::Compact);
    }
    QNetworkReply *reply = m_network->sendCustomRequest(request, verb, payload);
    // The reply is released with deleteLater when the coroutine ends, on every return path.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(reply, [](QNetworkReply *r) { r->deleteLater(); });

    // One timer for the whole exchange, reading and parsing included.
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    // The flag tells the timer's abort apart from other errors, so that case reports TIMEOUT.
    QObject::connect(&timer, &QTimer::timeout, reply, [&timedOut, reply] {
        timedOut = true;
        reply->abort();
    });
    timer.start(m_requestTimeoutMs);

    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(-1));
    if (timedOut)
        co_return ApiEnvelope{ApiEnvelope::TIMEOUT, t(QStringLiteral("requestTimeout"))};
    ApiEnvelope envelope = finish(*reply, sentToken);
    timer.stop();
    co_return envelope;
}

QCoro::Task<ApiEnvelope> ApiClient::apiGet(const QString &path, const QueryMap &query)
{
    return request(QByteArrayLiteral("GET"), path, std::nullopt, query);
}

QCoro::Task<ApiEnvelope> ApiClient::apiPost(const QString &path, std::optional<QJsonValue> body, const QueryMap &query)
{
    return request(QByteArrayLiteral("POST"), path, std::move(body), query);
}

QCoro::Task<ApiEnvelope> ApiClient::apiPut(const QString &path, std::optional<QJsonValue> body, const QueryMap &query)
{
    return request(QByteArrayLiteral("PUT"), path, std::move(body), query);
}

QCoro::Task<ApiEnvelope> ApiClient::apiUpload(const QString &pathWithQuery, QHttpMultiPart *form,
                                              QPointer<UploadCancel> cancel,
                                              std::function<void(qint64, qint64)> progress)
{
    const QUrl url(m_serviceBaseUrl() + pathWithQuery);
    if (!url.isValid() || !m_allowList.allows(url)) {
        // No reply owns the form yet, so each early return deletes it.
        delete form;
        co_return refused(url);
    }
    if (cancel && cancel->isCancelled()) {
        delete form;
        co_return ApiEnvelope{ApiEnvelope::CANCELLED, t(QStringLiteral("cancelled"))};
    }

    const std::optional<QString> sentToken = m_session.getAccessToken();
    QNetworkReply *reply = m_network->post(prepare(url), form);
    // From here on the form is deleted with the reply.
    form->setParent(reply);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(reply, [](QNetworkReply *r) { r->deleteLater(); });
    if (progress)
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply, progress);
    if (cancel)
        QObject::connect(cancel, &UploadCancel::cancelled, reply, &QNetworkReply::abort);

    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(-1));
    // An abort through cancel reports CANCELLED rather than the abort's network error. Unlike
    // request, no timer bounds uploads.
    if (cancel && cancel->isCancelled())
        co_return ApiEnvelope{ApiEnvelope::CANCELLED, t(QStringLiteral("cancelled"))};
    co_return finish(*reply, sentToken);
}

KeepaliveRequest ApiClient::keepaliveRequest(const QString &path, const QueryMap &query)
{
    // The allow list is not checked here; sendKeepalive checks it when the request goes out.
    return {prepare(QUrl(m_serviceBaseUrl() + path + buildQuery(query)))};
}

void ApiClient::sendKeepalive(const KeepaliveRequest &keepalive)
{
    if (!m_allowList.allows(keepalive.request.url()))
        return;
    QNetworkReply *reply = m_network->sendCustomRequest(keepalive.request, keepalive.verb);
    m_keepalives.insert(reply);
    // When the last keepalive in flight finishes, the waiting ones go out; if none wait,
    // keepalivesSettled fires.
    QObject::connect(reply, &QNetworkReply::finished, this, [this, reply] {
        m_keepalives.remove(reply);
        reply->deleteLater();
        if (!m_keepalives.isEmpty())
            return;
        if (!m_waitingKeepalives.isEmpty())
            sendWaitingKeepalives();
        else
            Q_EMIT keepalivesSettled();
    });
}

void ApiClient::sendKeepaliveAfterPending(const KeepaliveRequest &request)
{
    if (m_keepalives.isEmpty()) {
        sendKeepalive(request);
        return;
    }
    // Held until the keepalives in flight finish or the wait below expires, whichever comes first.
    m_waitingKeepalives.append(request);
    // A request that hangs must not hold back the ones behind it for ever.
    QTimer::singleShot(KEEPALIVE_ORDER_WAIT_MS, this, [this] {
        if (!m_waitingKeepalives.isEmpty())
            sendWaitingKeepalives();
    });
}

void ApiClient::sendWaitingKeepalives()
{
    // The list is emptied before sending, so the finished handler and the wait timer cannot send
    // the same requests again.
    const QList<KeepaliveRequest> waiting = std::exchange(m_waitingKeepalives, {});
    for (const KeepaliveRequest &request : waiting)
        sendKeepalive(request);
    if (m_keepalives.isEmpty())
        Q_EMIT keepalivesSettled(); // none was allowed to go out
}

void ApiClient::drainKeepalives(int timeoutMs)
{
    if (pendingKeepalives() == 0)
        return;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Returns once they settle or when timeoutMs elapses, running the event loop in the meantime.
    QObject::connect(this, &ApiClient::keepalivesSettled, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    deadline.start(timeoutMs);
    loop.exec();
}

} // namespace brivane::client
