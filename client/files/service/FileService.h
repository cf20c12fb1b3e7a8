#pragma once

#include "api/ApiClient.h"
#include "service/RemoteFileRecords.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

namespace brivane::client {

// The service's file calls on a connected host. Every call resolves to the service's envelope (or the API
// client's own for network failures); nothing throws. The change calls always send `sudo`.
class FileService
{
public:
    static inline const QString BASE = QStringLiteral("/api/v1/ssh/file/");
    static constexpr int CHUNK_LIMIT = 262144;
    static inline const QString CHANGED_ON_HOST = QStringLiteral("FILE_CHANGED");

    explicit FileService(ApiClient &api) : m_api(api) { }
    virtual ~FileService() = default;

    // An empty path lists the home directory.
    virtual QCoro::Task<ApiEnvelope> list(QString connectionId, QString path);
    virtual QCoro::Task<ApiEnvelope> read(QString connectionId, QString path);
    // `offset`: UTF-16 code units of text already held.
    virtual QCoro::Task<ApiEnvelope> readMore(QString connectionId, QString path, qint64 offset,
                                              qint64 limit = CHUNK_LIMIT);
    virtual QCoro::Task<ApiEnvelope> createFile(QString connectionId, QString path, bool sudo);
    virtual QCoro::Task<ApiEnvelope> createDirectory(QString connectionId, QString path, bool sudo);
    virtual QCoro::Task<ApiEnvelope> rename(QString connectionId, QString oldPath, QString newPath,
                                            bool sudo);
    virtual QCoro::Task<ApiEnvelope> remove(QString connectionId, QString path, bool sudo);
    // With `expected`, the service refuses (CHANGED_ON_HOST) to overwrite a file that is no longer so.
    virtual QCoro::Task<ApiEnvelope> save(QString connectionId, QString path, QString content, bool sudo,
                                          std::optional<RemoteFileFacts> expected = std::nullopt);
    // Sends the local file as the multipart part "file"; no time-out, ends early through `cancel`.
    virtual QCoro::Task<ApiEnvelope> upload(QString connectionId, QString path, QString localFile,
                                    QPointer<UploadCancel> cancel = {},
                                    std::function<void(qint64 sent, qint64 total)> progress = {});

    struct Download
    {
        bool ok = false;
        QByteArray bytes;
        QString error;
    };
    // The raw bytes of the file; a 401 ends the sign-in.
    QCoro::Task<Download> download(QString connectionId, QString path);
    // Streams the file to `localFile` as it arrives (never held whole in memory) under a temporary name
    // that replaces `localFile` only once the download is complete. No time-out; ends early through
    // `cancel` ("CANCELLED"). `total` is -1 while the size is unknown. A 401 ends the sign-in.
    virtual QCoro::Task<ApiEnvelope> downloadTo(QString connectionId, QString path, QString localFile,
                                                QPointer<UploadCancel> cancel = {},
                                                std::function<void(qint64 got, qint64 total)> progress = {});

    ApiClient &api() { return m_api; }

private:
    ApiClient &m_api;
};

// The service's refusal of a change for want of rights, which the user may retry with sudo.
bool isPermissionDenied(const ApiEnvelope &envelope);

} // namespace brivane::client
