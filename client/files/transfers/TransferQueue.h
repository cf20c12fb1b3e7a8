#pragma once

#include "transfers/RateMeter.h"
#include "transfers/UploadPlan.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace brivane::client {

class FileService;
class UploadCancel;

enum class TransferKind { Upload, Download };
enum class TransferStatus { Waiting, Running, Done, Failed, Cancelled };

// One file on its way up or down.
struct TransferItem
{
    int id = 0;
    int jobId = 0;
    TransferKind kind = TransferKind::Upload;
    QString name;
    QString localPath;
    QString remotePath;
    qint64 bytesDone = 0;
    qint64 bytesTotal = -1; // -1 while unknown
    TransferStatus status = TransferStatus::Waiting;
    QString error; // why it failed
    RateMeter rate;
    QPointer<UploadCancel> cancel;

    bool finished() const
    {
        return status == TransferStatus::Done || status == TransferStatus::Failed ||
            status == TransferStatus::Cancelled;
    }
};

// What one drop, one upload button or one download asked for.
struct TransferJob
{
    int id = 0;
    TransferKind kind = TransferKind::Upload;
    QString connectionId;
    QString targetDirectory; // uploads: the remote directory the plan lands in
    QStringList directories; // uploads: absolute remote folders to create before any file
    bool preparing = false; // the folders are being created
    bool cancelled = false;
    bool ended = false; // its end has been announced (a retry starts it again)
    QList<int> items;
};

struct TransferSummary
{
    int total = 0;
    int done = 0;
    int failed = 0;
    int cancelled = 0;
    int running = 0;
    qint64 bytesDone = 0;
    qint64 bytesTotal = 0; // of the files whose size is known
    std::optional<double> bytesPerSecond;
    std::optional<qint64> secondsLeft;
    bool preparing = false;
    bool finished = false;
    bool cancelledByUser = false;
    // The files being sent, in the order they started.
    QStringList current;
    // Every failed file with its reason, in the job's order.
    QList<std::pair<QString, QString>> failures;

    int settled() const { return done + failed + cancelled; }
};

// Every upload and download of the window: jobs of files, at most PARALLEL files moving at once across
// all of them, folders of an upload created (parents first) before its files start. Files fail one by one
// without stopping the others; a failed or cancelled file can be retried. A job that ends without a
// failure disappears FINISHED_SHOWN_MS later; one with failures stays until dismissed.
class TransferQueue : public QObject
{
    Q_OBJECT
public:
    static constexpr int PARALLEL = 3;
    static constexpr int FINISHED_SHOWN_MS = 2000;
    using Clock = std::function<qint64()>; // ms, steady

    explicit TransferQueue(FileService &service, QObject *parent = nullptr);
    ~TransferQueue() override;

    // The job's id; 0 when the plan holds nothing.
    int upload(const UploadPlan &plan);
    // `localFile` is replaced only once the whole file has arrived.
    int download(const QString &connectionId, const QString &remotePath, const QString &localFile,
                 std::optional<qint64> size = std::nullopt);

    void cancel(int itemId);
    void cancelJob(int jobId);
    void cancelAll();
    // A failed or cancelled file goes back to the queue.
    void retry(int itemId);
    void retryFailed(int jobId);
    // Forgets a finished job (a running one is cancelled first).
    void dismiss(int jobId);

    const QList<TransferJob> &jobs() const { return m_jobs; }
    const TransferJob *job(int jobId) const;
    const TransferItem *item(int itemId) const;
    TransferSummary summary(int jobId) const;
    bool busy() const;

    void setClock(Clock clock) { m_clock = std::move(clock); }

Q_SIGNALS:
    void changed();
    // Files of an upload job landed in `directory`: its listing is stale.
    void uploaded(const QString &connectionId, const QString &directory);
    void downloaded(const QString &localFile);

private:
    TransferJob *findJob(int jobId);
    TransferItem *findItem(int itemId);
    int addItem(TransferJob &job, TransferKind kind, const QString &name, const QString &localPath,
                const QString &remotePath, qint64 size);
    QCoro::Task<> prepare(int jobId);
    QCoro::Task<> run(int itemId);
    void pump();
    void settle(int jobId);
    void scheduleRemoval(int jobId);

    FileService &m_service;
    QList<TransferJob> m_jobs;
    QList<TransferItem> m_items;
    int m_nextId = 1;
    int m_running = 0;
    bool m_closing = false;
    Clock m_clock;
};

} // namespace brivane::client
