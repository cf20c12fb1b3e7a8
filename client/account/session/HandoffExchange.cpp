/*
 * Trades a hand-off code and verifier for a sign-in result with one JSON POST to the web site's
 * endpoint, outside the API client's own calls.
 */
#include "session/HandoffExchange.h"

#include "api/ApiClient.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace brivane::client {

QCoro::Task<HandoffExchange::Answer> HandoffExchange::run(ApiClient &api, QUrl endpoint, QString requestId,
                                                          QString code, QString verifier, int timeoutMs)
{
    // An invalid or disallowed endpoint gives Failed without any request.
    if (!endpoint.isValid() || !api.isAllowed(endpoint))
        co_return Answer {};

    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // The body carries the verifier: it goes to the allowed address or nowhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QJsonObject body {{QStringLiteral("request_id"), requestId},
                            {QStringLiteral("code"), code},
                            {QStringLiteral("code_verifier"), verifier}};
    QNetworkReply *reply = api.network().post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // The reply is released with deleteLater on every return, after its status and body have been
    // read.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(
        reply, [](QNetworkReply *r) { r->deleteLater(); });
    QTimer limit;
    limit.setSingleShot(true);
    // The timer aborts a reply that hangs; an aborted reply has no 2xx status and gives Failed.
    QObject::connect(&limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    limit.start(timeoutMs);
    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(-1));
    limit.stop();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // HTTP 400 is Refused, whatever the body holds.
    if (status == 400)
        co_return Answer {Outcome::Refused, {}};
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    const QJsonValue answerCode = answer.value(QStringLiteral("code"));
    const QJsonObject data = answer.value(QStringLiteral("data")).toObject();
    // SignedIn needs all three: a 2xx status, a numeric code of 0, and a non-empty accessToken in
    // data. A string "0" code, or a 200 without a token, is Failed.
    if (status >= 200 && status <= 299 && answerCode.isDouble() && answerCode.toDouble() == 0 &&
        !data.value(QStringLiteral("accessToken")).toString().isEmpty())
        co_return Answer {Outcome::SignedIn, data};
    co_return Answer {};
}

} // namespace brivane::client
