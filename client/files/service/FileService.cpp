/*
 * Wraps the remote host's file endpoints under BASE. Most calls pass a query map to the
 * ApiClient's apiGet or apiPost and return its envelope unchanged. upload() builds a multipart
 * form for apiUpload. download() and downloadTo() issue their own GET on the client's network
 * manager, copying the session's auth headers after an isAllowed() check. downloadTo() streams the
 * body into a DownloadFile and maps each outcome (write failure, cancel, expired login, HTTP or
 * network error, short body) to an envelope, committing the file only when the download succeeds.
 */
#include "service/FileService.h"

#include "api/ApiRules.h"
#include "api/ServiceSession.h"
#include "i18n/LanguageStore.h"
#include "service/DownloadFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>
#include <qcoro/qcoronetworkreply.h>

namespace brivane::client {

namespace {

// Sudo goes into the query as the text "true" or "false", not as a JSON boolean.
QJsonValue sudoText(bool sudo)
{
    return sudo ? QStringLiteral("true") : QStringLiteral("false");
}

QString encoded(const QString &value)
{
    // upload() builds its query string by hand, so the values are percent-encoded here: "/tmp/a b"
    // becomes "%2Ftmp%2Fa%20b".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

bool isPermissionDenied(const ApiEnvelope &envelope)
{
    // Only a failed envelope whose info text contains the phrase counts; a success carrying that
    // text does not.
    return !envelope.ok() && envelope.info.contains(QLatin1String("Permission denied"));
}

QCoro::Task<ApiEnvelope> FileService::list(QString connectionId, QString path)
{
    return m_api.apiGet(BASE + QLatin1String("tree"), {{"connectionId", connectionId}, {"path", path}});
}

QCoro::Task<ApiEnvelope> FileService::read(QString connectionId, QString path)
{
    return m_api.apiGet(BASE + QLatin1String("content"), {{"connectionId", connectionId}, {"path", path}});
}

QCoro::Task<ApiEnvelope> FileService::readMore(QString connectionId, QString path, qint64 offset,
                                               qint64 limit)
{
    return m_api.apiGet(BASE + QLatin1String("content-chunk"),
                        {{"connectionId", connectionId},
                         {"path", path},
                         {"offset", QString::number(offset)},
                         {"limit", QString::number(limit)}});
}

QCoro::Task<ApiEnvelope> FileService::createFile(QString connectionId, QString path, bool sudo)
{
    // Change calls send no body (std::nullopt), and all their parameters travel in the query.
    return m_api.apiPost(BASE + QLatin1String("create-file"), std::nullopt,
                         {{"connectionId", connectionId}, {"path", path}, {"sudo", sudoText(sudo)}});
}

QCoro::Task<ApiEnvelope> FileService::createDirectory(QString connectionId, QString path, bool sudo)
{
    return m_api.apiPost(BASE + QLatin1String("create-directory"), std::nullopt,
                         {{"connectionId", connectionId}, {"path", path}, {"sudo", sudoText(sudo)}});
}

QCoro::Task<ApiEnvelope> FileService::rename(QString connectionId, QString oldPath, QString newPath,
                                             bool sudo)
{
    return m_api.apiPost(BASE + QLatin1String("rename"), std::nullopt,
                         {{"connectionId", connectionId},
                          {"oldPath", oldPath},
                          {"newPath", newPath},
                          {"sudo", sudoText(sudo)}});
}

QCoro::Task<ApiEnvelope> FileService::remove(QString connectionId, QString path, bool sudo)
{
    return m_api.apiPost(BASE + QLatin1String("delete"), std::nullopt,
                         {{"connectionId", connectionId}, {"path", path}, {"sudo", sudoText(sudo)}});
}

QCoro::Task<ApiEnvelope> FileService::save(QString connectionId, QString path, QString content, bool sudo,
                                           std::optional<RemoteFileFacts> expected)
{
    QueryMap query {{"connectionId", connectionId}, {"path", path}, {"sudo", sudoText(sudo)}};
    // The expected size and modification time let the service compare them with the file's current
    // state before it writes.
    if (expected) {
        query.append({QStringLiteral("expectedSize"), QString::number(expected->size)});
        query.append({QStringLiteral("expectedModifiedAt"), QString::number(expected->modifiedAt)});
    }
    // The text goes in the JSON body under "content"; the other parameters stay in the query.
    return m_api.apiPost(BASE + QLatin1String("save-content"),
                         QJsonObject {{QStringLiteral("content"), content}}, query);
}

QCoro::Task<ApiEnvelope> FileService::upload(QString connectionId, QString path, QString localFile,
                                             QPointer<UploadCancel> cancel,
                                             std::function<void(qint64, qint64)> progress)
{
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // The file is a child of the form, so deleting the form also deletes the file.
    auto *file = new QFile(localFile, form);
    if (!file->open(QIODevice::ReadOnly)) {
        // If the file cannot be opened, the form is deleted here and the error comes back as a
        // NETWORK_ERROR envelope carrying the file's error text.
        delete form;
        co_return ApiEnvelope {ApiEnvelope::NETWORK_ERROR, file->errorString()};
    }
    QHttpPart part;
    // Double quotes in the name are replaced so the quoted filename parameter stays intact:
    // my"file.txt is sent as my_file.txt.
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"file\"; filename=\"%1\"")
                       .arg(QFileInfo(localFile).fileName().replace(QLatin1Char('"'), QLatin1Char('_'))));
    part.setBodyDevice(file);
    form->append(part);
    const QString pathWithQuery = BASE + QLatin1String("upload?connectionId=") + encoded(connectionId) +
        QLatin1String("&path=") + encoded(path);
    co_return co_await m_api.apiUpload(pathWithQuery, form, cancel, std::move(progress));
}

QCoro::Task<FileService::Download> FileService::download(QString connectionId, QString path)
{
    // keepaliveRequest is used only to build the full download URL; the request is then rebuilt
    // with the session's auth headers.
    const QUrl probe = m_api
                           .keepaliveRequest(BASE + QLatin1String("download"),
                                             {{"connectionId", connectionId}, {"path", path}})
                           .request.url();
    QNetworkRequest request(probe);
    for (const auto &[name, value] : m_api.session().authHeaders())
        request.setRawHeader(name, value);
    // A URL the client does not allow yields a failed Download without sending any request.
    if (!m_api.isAllowed(probe))
        co_return Download {false, {}, QStringLiteral("Network error")};
    QNetworkReply *reply = m_api.network().get(request);
    co_await qCoro(reply).waitForFinished();
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 401) {
        m_api.session().expireSession();
        co_return Download {false, {}, QStringLiteral("401")};
    }
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300)
        co_return Download {false, {}, reply->errorString()};
    co_return Download {true, reply->readAll(), {}};
}

QCoro::Task<ApiEnvelope> FileService::downloadTo(QString connectionId, QString path, QString localFile,
                                                 QPointer<UploadCancel> cancel,
                                                 std::function<void(qint64, qint64)> progress)
{
    const ApiEnvelope cancelled {ApiEnvelope::CANCELLED, t(QStringLiteral("cancelled"))};
    // A download that is already cancelled returns before it touches the network or the disk.
    if (cancel && cancel->isCancelled())
        co_return cancelled;
    const QUrl url = m_api
                         .keepaliveRequest(BASE + QLatin1String("download"),
                                           {{"connectionId", connectionId}, {"path", path}})
                         .request.url();
    if (!m_api.isAllowed(url))
        co_return ApiEnvelope {ApiEnvelope::NETWORK_ERROR, t(QStringLiteral("networkError"))};
    // The partial file is opened before the request, so a local write problem is reported without
    // any network traffic.
    DownloadFile file(localFile);
    if (!file.open())
        co_return ApiEnvelope {QStringLiteral("LOCAL_WRITE_FAILED"), file.errorString()};

    QNetworkRequest request(url);
    for (const auto &[name, value] : m_api.session().authHeaders())
        request.setRawHeader(name, value);
    QNetworkReply *reply = m_api.network().get(request);
    const auto later = [](QNetworkReply *r) { r->deleteLater(); };
    // Holding the reply this way schedules deleteLater() on every co_return below.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(reply, later);
    // Keeps the socket from reading far ahead of the disk.
    reply->setReadBufferSize(4 * 1024 * 1024);
    // Aborting on cancel ends the wait below; the cancel check after it then reports CANCELLED
    // rather than the abort's network error.
    if (cancel)
        QObject::connect(cancel, &UploadCancel::cancelled, reply, &QNetworkReply::abort);
    bool writeFailed = false;
    auto drain = [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // An error status leaves the body unread, so the refusal envelope can still be parsed
        // after the reply finishes; after a write failure nothing more is read.
        if (writeFailed || status < 200 || status >= 300)
            return;
        while (reply->bytesAvailable() > 0) {
            if (!file.write(reply->read(1024 * 1024))) {
                writeFailed = true;
                reply->abort();
                return;
            }
        }
        // Progress is reported once per drain, after the buffer has been emptied.
        if (progress) {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            progress(file.written(), length.isValid() ? length.toLongLong() : -1);
        }
    };
    // `drain` refers to this frame: it must not outlive it.
    const QMetaObject::Connection draining = QObject::connect(reply, &QNetworkReply::readyRead, reply, drain);
    // The wait runs only while the reply is unfinished, and -1 means it has no time-out.
    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(-1));
    QObject::disconnect(draining);
    // Disconnecting before this last drain() keeps the lambda from running after this frame ends;
    // the final call writes whatever is still buffered when the reply finished.
    drain();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The checks run in a fixed order: a local write failure comes first, and a cancel comes
    // before the abort error it causes.
    if (writeFailed)
        co_return ApiEnvelope {QStringLiteral("LOCAL_WRITE_FAILED"), file.errorString()};
    if (cancel && cancel->isCancelled())
        co_return cancelled;
    if (status == 401) {
        m_api.session().expireSession();
        co_return ApiEnvelope {QStringLiteral("401"), t(QStringLiteral("loginExpired"))};
    }
    // Status 0 means no HTTP response arrived, for example when the connection failed.
    if (reply->error() != QNetworkReply::NoError && status == 0)
        co_return ApiEnvelope {ApiEnvelope::NETWORK_ERROR, reply->errorString()};
    if (status < 200 || status >= 300) {
        // The service explains a refusal in an envelope under the error status.
        const QJsonObject body = QJsonDocument::fromJson(reply->read(64 * 1024)).object();
        QString reason = body.value(QLatin1String("info")).toString();
        if (reason.isEmpty())
            reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        co_return ApiEnvelope {QString::number(status), reason.isEmpty() ? reply->errorString() : reason};
    }
    // An error despite a 2xx status, such as the connection dropping partway through the body.
    if (reply->error() != QNetworkReply::NoError)
        co_return ApiEnvelope {ApiEnvelope::NETWORK_ERROR, reply->errorString()};
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // A Content-Length of 1000 with 600 bytes written gives "The download ended after 600 of 1000
    // bytes"; the destructor then removes the uncommitted partial file.
    if (length.isValid() && length.toLongLong() != file.written())
        co_return ApiEnvelope {ApiEnvelope::NETWORK_ERROR,
                               QStringLiteral("The download ended after %1 of %2 bytes")
                                   .arg(file.written())
                                   .arg(length.toLongLong())};
    // Only here does the partial file replace localFile.
    if (!file.commit())
        co_return ApiEnvelope {QStringLiteral("LOCAL_WRITE_FAILED"), file.errorString()};
    co_return ApiEnvelope {ApiEnvelope::SUCCESS, {}};
}

} // namespace brivane::client
