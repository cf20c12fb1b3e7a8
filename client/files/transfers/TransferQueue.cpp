/*
 * Keeps every transfer job and its files in two flat lists linked by ids, and hands files to the
 * file service at most PARALLEL at a time. upload() and download() append a job and its items;
 * then either prepare() creates an upload's folders first, or pump() starts waiting files. Each
 * run() ends by calling pump() again and then settle(), which announces the job's end once every
 * file has settled and schedules its removal when none failed. Both coroutines hold a QPointer to
 * the queue and look items up again by id after each await. m_closing, set by the destructor,
 * makes every later callback return without touching state.
 */
#include "transfers/TransferQueue.h"

#include "api/ApiClient.h"
#include "service/FileService.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

namespace brivane::client {

namespace {

// Returns the text after the last "/", or the whole string when there is none (lastIndexOf gives
// -1, so mid(0) keeps everything); "docs/a/b.txt" gives "b.txt".
QString lastComponent(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

TransferQueue::TransferQueue(FileService &service, QObject *parent) : QObject(parent), m_service(service)
{
    // The lambda holds the timer in a shared_ptr, so the timer lives as long as m_clock does;
    // setClock can later replace the whole clock.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    m_clock = [timer] { return timer->elapsed(); };
}

TransferQueue::~TransferQueue()
{
    // Set first so that progress callbacks and coroutines resuming during or after these
    // cancellations return without touching the lists.
    m_closing = true;
    for (TransferItem &item : m_items)
        if (item.cancel)
            item.cancel->cancel();
}

// Linear search by id. The returned pointer points into m_jobs and is invalidated by any append or
// removal, so callers look it up again after anything that may change the list.
TransferJob *TransferQueue::findJob(int jobId)
{
    for (TransferJob &job : m_jobs)
        if (job.id == jobId)
            return &job;
    return nullptr;
}

TransferItem *TransferQueue::findItem(int itemId)
{
    for (TransferItem &item : m_items)
        if (item.id == itemId)
            return &item;
    return nullptr;
}

// The const accessors reuse the non-const lookups and change nothing.
const TransferJob *TransferQueue::job(int jobId) const
{
    return const_cast<TransferQueue *>(this)->findJob(jobId);
}

const TransferItem *TransferQueue::item(int itemId) const
{
    return const_cast<TransferQueue *>(this)->findItem(itemId);
}

int TransferQueue::addItem(TransferJob &job, TransferKind kind, const QString &name, const QString &localPath,
                           const QString &remotePath, qint64 size)
{
    TransferItem item;
    // Jobs and items draw from the same m_nextId, so no id ever names both a job and an item.
    item.id = m_nextId++;
    item.jobId = job.id;
    item.kind = kind;
    item.name = name;
    item.localPath = localPath;
    item.remotePath = remotePath;
    item.bytesTotal = size;
    m_items.append(item);
    job.items.append(item.id);
    return item.id;
}

int TransferQueue::upload(const UploadPlan &plan)
{
    // An empty plan starts no job and returns 0, an id no job can have because m_nextId starts at
    // 1.
    if (plan.isEmpty())
        return 0;
    TransferJob job;
    job.id = m_nextId++;
    job.kind = TransferKind::Upload;
    job.connectionId = plan.connectionId;
    job.targetDirectory = plan.targetDirectory;
    // Folders become absolute remote paths in plan order, which keeps parents ahead of children as
    // prepare() requires.
    for (const QString &directory : plan.directories)
        job.directories.append(plan.remotePath(directory));
    // While preparing is set, pump() skips this job's files.
    job.preparing = !job.directories.isEmpty();
    for (const UploadPlan::File &file : plan.files)
        addItem(job, TransferKind::Upload, lastComponent(file.relativePath), file.localPath,
                plan.remotePath(file.relativePath), file.size);
    // The list holds a copy of `job`; the id is read from the local before signals run.
    m_jobs.append(job);
    const int id = job.id;
    Q_EMIT changed();
    if (job.preparing)
        prepare(id);
    else
        pump();
    return id;
}

int TransferQueue::download(const QString &connectionId, const QString &remotePath, const QString &localFile,
                            std::optional<qint64> size)
{
    TransferJob job;
    job.id = m_nextId++;
    job.kind = TransferKind::Download;
    job.connectionId = connectionId;
    addItem(job, TransferKind::Download, QFileInfo(localFile).fileName(), localFile, remotePath,
            size.value_or(-1));
    m_jobs.append(job);
    Q_EMIT changed();
    pump();
    return job.id;
}

QCoro::Task<> TransferQueue::prepare(int jobId)
{
    QPointer<TransferQueue> self(this);
    const TransferJob *job = findJob(jobId);
    // Copied before the first await, because `job` points into m_jobs and may dangle once the list
    // changes.
    const QStringList directories = job->directories;
    const QString connectionId = job->connectionId;
    // One after another: the service creates one level at a time, so a child must wait for its parent.
    for (const QString &directory : directories) {
        // The result is not checked: the next folder, and later the files, are tried either way.
        co_await m_service.createDirectory(connectionId, directory, false);
        if (!self || m_closing)
            co_return;
        const TransferJob *still = findJob(jobId);
        // A dismissed or cancelled job stops creating folders but still falls through, so
        // preparing is cleared and the job can settle.
        if (!still || still->cancelled)
            break;
    }
    if (TransferJob *still = findJob(jobId))
        still->preparing = false;
    Q_EMIT changed();
    pump();
    // This also ends an upload that has folders but no files: total 0 equals settled 0 once
    // preparing is false.
    settle(jobId);
}

// Walks jobs in list order, so an earlier job's files start first. Since run() raises m_running
// before its first await, the PARALLEL check below sees every file started in this loop.
void TransferQueue::pump()
{
    if (m_closing)
        return;
    for (const TransferJob &job : std::as_const(m_jobs)) {
        if (job.preparing || job.cancelled)
            continue;
        for (int id : job.items) {
            if (m_running >= PARALLEL)
                return;
            const TransferItem *item = findItem(id);
            if (item && item->status == TransferStatus::Waiting)
                run(id);
        }
    }
}

// Marks the item Running, resets its progress and rate meter, and gives it a fresh cancel object
// parented to the queue before handing it to the service.
QCoro::Task<> TransferQueue::run(int itemId)
{
    QPointer<TransferQueue> self(this);
    TransferItem *item = findItem(itemId);
    ++m_running;
    item->status = TransferStatus::Running;
    item->bytesDone = 0;
    item->error.clear();
    item->rate.reset();
    item->rate.record(m_clock(), 0);
    item->cancel = new UploadCancel;
    item->cancel->setParent(this);
    QPointer<UploadCancel> cancel = item->cancel;
    // A copy, because `item` points into m_items, which may grow or shrink during the await.
    const TransferItem started = *item;
    const TransferJob *job = findJob(item->jobId);
    const QString connectionId = job->connectionId;
    Q_EMIT changed();

    // Captures only the id and a guarded pointer, and looks the item up again on each report. A
    // total above 0 replaces an unknown or earlier size.
    auto progress = [self, itemId](qint64 done, qint64 total) {
        if (!self || self->m_closing)
            return;
        TransferItem *moving = self->findItem(itemId);
        if (!moving)
            return;
        moving->bytesDone = done;
        if (total > 0)
            moving->bytesTotal = total;
        moving->rate.record(self->m_clock(), done);
        Q_EMIT self->changed();
    };
    ApiEnvelope result;
    if (started.kind == TransferKind::Upload)
        result =
            co_await m_service.upload(connectionId, started.remotePath, started.localPath, cancel, progress);
    else
        result = co_await m_service.downloadTo(connectionId, started.remotePath, started.localPath, cancel,
                                               progress);
    // If the queue is gone or closing, return without touching members.
    if (!self || m_closing)
        co_return;
    --m_running;
    if (cancel)
        cancel->deleteLater();
    // The item may have been dismissed during the transfer; in that case only the freed slot is
    // refilled.
    item = findItem(itemId);
    if (item) {
        if (result.ok()) {
            item->status = TransferStatus::Done;
            // For an unknown size, the counted bytes become the size, so the summary then counts
            // the finished file in full.
            if (item->bytesTotal < 0)
                item->bytesTotal = item->bytesDone;
            item->bytesDone = item->bytesTotal;
        } else if (result.code == ApiEnvelope::CANCELLED) {
            item->status = TransferStatus::Cancelled;
        } else {
            item->status = TransferStatus::Failed;
            // The readable info is preferred, and the code is the fallback.
            item->error = result.info.isEmpty() ? result.code : result.info;
        }
        if (item->status == TransferStatus::Done && item->kind == TransferKind::Download)
            Q_EMIT downloaded(item->localPath);
        const int jobId = item->jobId;
        Q_EMIT changed();
        // pump() runs before settle() so the freed slot is filled before the job is checked for
        // its end.
        pump();
        settle(jobId);
    } else {
        pump();
    }
}

void TransferQueue::settle(int jobId)
{
    TransferJob *job = findJob(jobId);
    // The ended flag keeps the end from being announced twice; retry() clears it.
    if (!job || job->ended)
        return;
    const TransferSummary done = summary(jobId);
    if (!done.finished)
        return;
    job->ended = true;
    // The listing is reported stale only if at least one file arrived. Cancelled files do not
    // prevent removal; failed ones do.
    if (job->kind == TransferKind::Upload && done.done > 0)
        Q_EMIT uploaded(job->connectionId, job->targetDirectory);
    if (done.failed == 0)
        scheduleRemoval(jobId);
    Q_EMIT changed();
}

void TransferQueue::scheduleRemoval(int jobId)
{
    // The queue is the timer's context, so the callback never runs after the queue is gone. A job
    // dismissed meanwhile has a summary with finished false, so nothing happens.
    QTimer::singleShot(FINISHED_SHOWN_MS, this, [this, jobId] {
        // A retry since then brought it back to life.
        const TransferSummary now = summary(jobId);
        if (now.finished && now.failed == 0)
            dismiss(jobId);
    });
}

void TransferQueue::cancel(int itemId)
{
    TransferItem *item = findItem(itemId);
    if (!item)
        return;
    // A waiting file is cancelled at once and may end the job. A running one only gets its cancel
    // signalled; its status changes when run() sees the CANCELLED result. Finished files are
    // ignored.
    if (item->status == TransferStatus::Waiting) {
        item->status = TransferStatus::Cancelled;
        const int jobId = item->jobId;
        Q_EMIT changed();
        settle(jobId);
    } else if (item->status == TransferStatus::Running && item->cancel) {
        item->cancel->cancel();
    }
}

void TransferQueue::cancelJob(int jobId)
{
    TransferJob *job = findJob(jobId);
    // Finished jobs are left alone.
    if (!job || summary(jobId).finished)
        return;
    // Keeps pump() from starting further files of this job.
    job->cancelled = true;
    QList<QPointer<UploadCancel>> running;
    for (int id : job->items) {
        TransferItem *item = findItem(id);
        if (item->status == TransferStatus::Waiting)
            item->status = TransferStatus::Cancelled;
        else if (item->status == TransferStatus::Running && item->cancel)
            running.append(item->cancel);
    }
    Q_EMIT changed();
    // Cancels are sent after the loop, through guarded pointers, so nothing runs while job->items
    // is walked, and a cancel object deleted meanwhile is skipped.
    for (const QPointer<UploadCancel> &cancel : running)
        if (cancel)
            cancel->cancel();
    // Ends the job now if nothing was running; otherwise the last run() to return ends it.
    settle(jobId);
}

void TransferQueue::cancelAll()
{
    // Ids are copied so the loop does not walk m_jobs while signal receivers run.
    QList<int> ids;
    for (const TransferJob &job : std::as_const(m_jobs))
        ids.append(job.id);
    for (int id : ids)
        cancelJob(id);
}

void TransferQueue::retry(int itemId)
{
    TransferItem *item = findItem(itemId);
    // Only Failed or Cancelled files are retried; bytesTotal is kept.
    if (!item || (item->status != TransferStatus::Failed && item->status != TransferStatus::Cancelled))
        return;
    item->status = TransferStatus::Waiting;
    item->error.clear();
    item->bytesDone = 0;
    if (TransferJob *job = findJob(item->jobId)) {
        // Clearing both flags lets pump() start the file and lets settle() announce the job's end
        // again.
        job->cancelled = false;
        job->ended = false;
    }
    Q_EMIT changed();
    pump();
}

void TransferQueue::retryFailed(int jobId)
{
    const TransferJob *job = findJob(jobId);
    if (!job)
        return;
    // Copied because each retry() emits changed() and starts files.
    const QList<int> ids = job->items;
    for (int id : ids)
        if (const TransferItem *item = findItem(id); item && item->status == TransferStatus::Failed)
            retry(id);
}

void TransferQueue::dismiss(int jobId)
{
    TransferJob *job = findJob(jobId);
    if (!job)
        return;
    // An unfinished job is cancelled first and then looked up again, since cancelJob runs signal
    // receivers.
    if (!summary(jobId).finished) {
        cancelJob(jobId);
        job = findJob(jobId);
        if (!job)
            return;
    }
    const QList<int> ids = job->items;
    // A running item removed here is not found by its run() later, which then only refills the
    // slot.
    m_items.removeIf([&ids](const TransferItem &item) { return ids.contains(item.id); });
    m_jobs.removeIf([jobId](const TransferJob &job) { return job.id == jobId; });
    Q_EMIT changed();
}

TransferSummary TransferQueue::summary(int jobId) const
{
    TransferSummary summary;
    const TransferJob *job = this->job(jobId);
    if (!job)
        return summary;
    summary.preparing = job->preparing;
    summary.cancelledByUser = job->cancelled;
    summary.total = int(job->items.size());
    double speed = 0;
    bool anySpeed = false;
    qint64 remaining = 0;
    bool remainingKnown = true;
    for (int id : job->items) {
        const TransferItem *item = this->item(id);
        if (!item)
            continue;
        // bytesTotal sums only known sizes. Time left needs the size of every unfinished file.
        // Cancelled files add no bytes done. Example: two running 10 MB files, each 4 MB done at 1
        // MB/s, give speed 2 MB/s and 12 MB remaining for secondsLeft.
        if (item->bytesTotal >= 0) {
            summary.bytesTotal += item->bytesTotal;
            if (!item->finished())
                remaining += item->bytesTotal - item->bytesDone;
        } else if (!item->finished()) {
            remainingKnown = false;
        }
        if (item->status != TransferStatus::Cancelled)
            summary.bytesDone += item->bytesDone;
        switch (item->status) {
        case TransferStatus::Waiting:
            break;
        case TransferStatus::Running:
            ++summary.running;
            summary.current.append(item->name);
            if (const auto rate = item->rate.bytesPerSecond()) {
                speed += *rate;
                anySpeed = true;
            }
            break;
        case TransferStatus::Done:
            ++summary.done;
            break;
        case TransferStatus::Failed:
            ++summary.failed;
            summary.failures.append({item->name, item->error});
            break;
        case TransferStatus::Cancelled:
            ++summary.cancelled;
            break;
        }
    }
    if (anySpeed) {
        summary.bytesPerSecond = speed;
        if (remainingKnown)
            summary.secondsLeft = secondsLeft(remaining, speed);
    }
    // Finished means not preparing and every item settled; a job with no items finishes as soon as
    // preparing ends.
    summary.finished = !job->preparing && summary.settled() == summary.total;
    return summary;
}

bool TransferQueue::busy() const
{
    // Also true while a job is only creating folders.
    for (const TransferJob &job : m_jobs)
        if (!summary(job.id).finished)
            return true;
    return false;
}

} // namespace brivane::client
