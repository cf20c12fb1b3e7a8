#pragma once

#include "api/ApiEnvelope.h"
#include "api/ApiRules.h"
#include "net/OriginAllowList.h"

#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QHttpMultiPart;
class QNetworkAccessManager;
class QNetworkReply;

namespace brivane::client {

class ServiceSession;
class SignOutReset;

// Ends an upload from outside; the upload then resolves to "CANCELLED".
class UploadCancel : public QObject
{
    Q_OBJECT
public:
    void cancel()
    {
        m_cancelled = true;
        Q_EMIT cancelled();
    }
    bool isCancelled() const { return m_cancelled; }
Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};

// A request built to be sent while the window closes; its outcome is ignored.
struct KeepaliveRequest
{
    QNetworkRequest request;
    QByteArray verb = QByteArrayLiteral("POST");
};

// The one way to call the service: every call resolves to an ApiEnvelope, never throws, and goes only
// to the origins the build allows.
class ApiClient : public QObject
{
    Q_OBJECT
public:
    static constexpr int REQUEST_TIMEOUT_MS = 15000;

    using BaseUrl = std::function<QString()>;

    ApiClient(BaseUrl serviceBaseUrl, OriginAllowList allowList, ServiceSession &session,
              QObject *parent = nullptr);

    QCoro::Task<ApiEnvelope> apiGet(const QString &path, const QueryMap &query = {});
    QCoro::Task<ApiEnvelope> apiPost(const QString &path, std::optional<QJsonValue> body = {},
                                     const QueryMap &query = {});
    QCoro::Task<ApiEnvelope> apiPut(const QString &path, std::optional<QJsonValue> body = {},
                                    const QueryMap &query = {});
    // No time-out; the path already carries its query. The client takes the form.
    QCoro::Task<ApiEnvelope> apiUpload(const QString &pathWithQuery, QHttpMultiPart *form,
                                       QPointer<UploadCancel> cancel = {},
                                       std::function<void(qint64 sent, qint64 total)> progress = {});

    // Carries the token of the moment it is built.
    KeepaliveRequest keepaliveRequest(const QString &path, const QueryMap &query = {});
    // Sends without waiting; drainKeepalives() lets them finish before the process ends.
    void sendKeepalive(const KeepaliveRequest &request);
    // Sends once the keep-alive requests already sent have finished (or KEEPALIVE_ORDER_WAIT_MS has
    // passed), so that the service sees them first.
    void sendKeepaliveAfterPending(const KeepaliveRequest &request);
    // Runs the event loop until every keep-alive request has finished or the time is up.
    void drainKeepalives(int timeoutMs = 3000);
    int pendingKeepalives() const { return int(m_keepalives.size() + m_waitingKeepalives.size()); }

    static constexpr int KEEPALIVE_ORDER_WAIT_MS = 3000;

    // The limit of a request-and-response call (uploads have none); tests shorten it.
    void setRequestTimeout(int milliseconds) { m_requestTimeoutMs = milliseconds; }

    ServiceSession &session() { return m_session; }
    SignOutReset &signOutReset() { return *m_signOutReset; }
    QNetworkAccessManager &network() { return *m_network; }
    bool isAllowed(const QUrl &url) const { return m_allowList.allows(url); }

Q_SIGNALS:
    // Every keep-alive request has finished, the waiting ones included.
    void keepalivesSettled();

private:
    QCoro::Task<ApiEnvelope> request(QByteArray verb, QString path, std::optional<QJsonValue> body,
                                     QueryMap query);
    QNetworkRequest prepare(const QUrl &url);
    // sentToken: the token the request carried. Only a refusal of the current token ends the sign-in;
    // a late answer to a signed-out user's request does not end the next one's.
    ApiEnvelope finish(QNetworkReply &reply, const std::optional<QString> &sentToken);
    void sendWaitingKeepalives();
    static ApiEnvelope refused(const QUrl &url);

    BaseUrl m_serviceBaseUrl;
    OriginAllowList m_allowList;
    ServiceSession &m_session;
    QNetworkAccessManager *m_network;
    QSet<QNetworkReply *> m_keepalives;
    QList<KeepaliveRequest> m_waitingKeepalives;
    SignOutReset *m_signOutReset;
    int m_requestTimeoutMs = REQUEST_TIMEOUT_MS;
};

} // namespace brivane::client
