// The transfer queue against a file service whose calls end when the test says: three files at a time,
// folders before files, cancelling one file or a whole job, the failure summary, retry, and the speed;
// and the progress display's buttons doing the same, with pictures in a dark and a light theme.
#include "transfers/TransferQueue.h"

#include "FilesHarness.h"
#include "support/Screenshot.h"
#include "transfers/RateMeter.h"
#include "transfers/TransferProgressView.h"
#include "transfers/TransferTexts.h"
#include "widgets/WorkbenchLook.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

#include <fstream>

using namespace brivane;
using namespace brivane::client;

namespace {

// One call that has not answered yet.
class Pending : public QObject
{
    Q_OBJECT
public:
    // The signal is what the waiting coroutine awaits, so settling resumes it with this result.
    void settle(const ApiEnvelope &result) { Q_EMIT settled(result); }
Q_SIGNALS:
    void settled(const brivane::client::ApiEnvelope &result);
};

// The progress callback lets a test push byte counts into the queue. The pending object is shared
// so finish() can keep it alive after taking the call out of the list.
struct Call
{
    QString operation; // "upload", "download" or "mkdir"
    QString remotePath;
    QString localPath;
    std::function<void(qint64, qint64)> progress;
    std::shared_ptr<Pending> pending;
};

// Uploads and downloads wait until finish() or the job's cancel; folders are created at once unless
// `holdFolders`.
class ScriptedFiles : public FileService
{
public:
    using FileService::FileService;

    // The calls still open, in the order they started. `started` also keeps the ones already
    // ended.
    QList<Call> calls;
    QStringList started; // "operation path", in order
    bool holdFolders = false;

    // Folders succeed at once unless `holdFolders` is set. When held, they wait like files, so a
    // test can check that a child folder waits for its parent.
    QCoro::Task<ApiEnvelope> createDirectory(QString, QString path, bool) override
    {
        started.append(QStringLiteral("mkdir ") + path);
        if (!holdFolders)
            co_return ApiEnvelope {ApiEnvelope::SUCCESS, {}};
        co_return co_await wait(QStringLiteral("mkdir"), path, {}, {}, {});
    }
    QCoro::Task<ApiEnvelope> upload(QString, QString path, QString localFile, QPointer<UploadCancel> cancel,
                                    std::function<void(qint64, qint64)> progress) override
    {
        started.append(QStringLiteral("upload ") + path);
        co_return co_await wait(QStringLiteral("upload"), path, localFile, cancel, progress);
    }
    QCoro::Task<ApiEnvelope> downloadTo(QString, QString path, QString localFile,
                                        QPointer<UploadCancel> cancel,
                                        std::function<void(qint64, qint64)> progress) override
    {
        started.append(QStringLiteral("download ") + path);
        co_return co_await wait(QStringLiteral("download"), path, localFile, cancel, progress);
    }

    // Ends the call for `path` that is still open.
    void finish(const QString &path, const ApiEnvelope &result = {ApiEnvelope::SUCCESS, {}})
    {
        // Only the first open call with this path is ended. It is taken out of `calls` before
        // settling, so open() no longer lists it by the time the queue starts its next item.
        for (qsizetype i = 0; i < calls.size(); ++i)
            if (calls[i].remotePath == path) {
                const std::shared_ptr<Pending> pending = calls.takeAt(i).pending;
                pending->settle(result);
                // The awaiting coroutines resume from the event loop.
                for (int turn = 0; turn < 5; ++turn)
                    QCoreApplication::processEvents();
                return;
            }
        // Non-fatal: the test goes on and reports the path that had no open call.
        ADD_FAILURE() << "no open call for " << path.toStdString();
    }
    QStringList open() const
    {
        QStringList paths;
        for (const Call &call : calls)
            paths.append(call.remotePath);
        return paths;
    }

private:
    QCoro::Task<ApiEnvelope> wait(QString operation, QString path, QString localFile,
                                  QPointer<UploadCancel> cancel, std::function<void(qint64, qint64)> progress)
    {
        // The coroutine's own shared_ptr keeps Pending alive until the result comes.
        auto pending = std::make_shared<Pending>();
        calls.append({operation, path, localFile, std::move(progress), pending});
        // If the job has a cancel token, cancelling it ends this call with CANCELLED. The
        // connection uses the Pending object as context, so it is dropped once that object is
        // gone.
        if (cancel)
            QObject::connect(cancel, &UploadCancel::cancelled, pending.get(), [this, path] {
                finish(path, {ApiEnvelope::CANCELLED, QStringLiteral("Cancelled")});
            });
        const ApiEnvelope result = co_await qCoro(pending.get(), &Pending::settled);
        co_return result;
    }
};

// Makes plain files f1 to fN of 100 bytes each. The local paths are never read, because the
// scripted service does not touch them.
UploadPlan plainFiles(int count, const QString &target = QStringLiteral("/srv"))
{
    UploadPlan plan;
    plan.connectionId = QStringLiteral("web");
    plan.targetDirectory = target;
    for (int i = 1; i <= count; ++i)
        plan.files.append({QStringLiteral("/local/f%1.txt").arg(i), QStringLiteral("f%1.txt").arg(i), 100});
    return plan;
}

struct QueueFixture : ::testing::Test
{
    test::FilesHarness harness;
    // Declared before the queue, so the queue is built over the scripted service.
    ScriptedFiles files {*harness.inventory.client.api};
    TransferQueue queue {files};
    WorkbenchLook look {*harness.inventory.client.language, harness.inventory.themes,
                        harness.inventory.settings};

    // Formats one job's title, status and rate. The job must still exist, because it is
    // dereferenced.
    TransferTexts texts(int jobId) const
    {
        return transferTexts(*queue.job(jobId), queue.summary(jobId), look);
    }
};

TEST_F(QueueFixture, RunsThreeFilesAtOnceAndStartsTheNextAsOneEnds)
{
    const int job = queue.upload(plainFiles(5));
    // Only three of the five files start.
    EXPECT_EQ(files.open(), QStringList({"/srv/f1.txt", "/srv/f2.txt", "/srv/f3.txt"}));

    // Finishing f2 frees a place, and f4 starts in it. The open calls keep their start order.
    files.finish("/srv/f2.txt");
    EXPECT_EQ(files.open(), QStringList({"/srv/f1.txt", "/srv/f3.txt", "/srv/f4.txt"}));

    // A second job shares the same three places.
    queue.download("web", "/srv/big.iso", "/tmp/big.iso");
    files.finish("/srv/f1.txt");
    files.finish("/srv/f3.txt");
    // f5 from the first job gets a place before the later download. Three of five done gives
    // "(3/5)".
    EXPECT_EQ(files.open(), QStringList({"/srv/f4.txt", "/srv/f5.txt", "/srv/big.iso"}));
    EXPECT_EQ(queue.summary(job).done, 3);
    EXPECT_EQ(texts(job).title, "Upload progress (3/5)");
}

TEST_F(QueueFixture, CreatesAFolderTreeParentsFirstBeforeAnyFileOfIt)
{
    QTemporaryDir local;
    QDir(local.path()).mkpath("a/b");
    std::ofstream((local.path() + "/a/b/c.txt").toStdString()) << "c";
    std::ofstream((local.path() + "/a/d.txt").toStdString()) << "dd";
    // The folder is turned into a plan that creates a and a/b and uploads c.txt and d.txt.
    UploadPlan::Built built = UploadPlan::fromLocalPaths({local.path() + "/a"});
    ASSERT_FALSE(built.unreadable);
    built.plan.connectionId = "web";
    built.plan.targetDirectory = "/srv";
    files.holdFolders = true;

    const int job = queue.upload(built.plan);
    // With folders held, only the top folder has started: the child folder and both files wait for
    // it.
    EXPECT_EQ(files.started, QStringList({"mkdir /srv/a"}));
    EXPECT_EQ(texts(job).status, "Preparing directories...");
    files.finish("/srv/a");
    EXPECT_EQ(files.started, QStringList({"mkdir /srv/a", "mkdir /srv/a/b"}));
    files.finish("/srv/a/b");
    // After both folders exist, the two uploads start together, in either order, so they are
    // checked with contains.
    EXPECT_EQ(files.started.mid(2).size(), 2);
    EXPECT_TRUE(files.started.contains("upload /srv/a/b/c.txt"));
    EXPECT_TRUE(files.started.contains("upload /srv/a/d.txt"));

    // Straight into "/": one slash.
    built.plan.targetDirectory = "/";
    files.holdFolders = false;
    files.started.clear();
    queue.upload(built.plan);
    EXPECT_EQ(files.started.mid(0, 2), QStringList({"mkdir /a", "mkdir /a/b"}));
}

TEST_F(QueueFixture, CancellingOneFileLeavesTheOthersAndCancellingTheJobStopsTheRest)
{
    QSignalSpy uploaded(&queue, &TransferQueue::uploaded);
    const int job = queue.upload(plainFiles(6));
    // items[1] is the item id of the second file, f2.
    const int second = queue.job(job)->items[1];
    // Cancelling a running file frees its place at once, and f4 starts in it.
    queue.cancel(second);
    EXPECT_EQ(queue.item(second)->status, TransferStatus::Cancelled);
    EXPECT_EQ(files.open(), QStringList({"/srv/f1.txt", "/srv/f3.txt", "/srv/f4.txt"}));

    // A file not yet started is simply taken off.
    const int sixth = queue.job(job)->items[5];
    // The sixth file has not started, so it is only taken off. When f1 ends, f5 takes its place
    // instead.
    queue.cancel(sixth);
    files.finish("/srv/f1.txt");
    EXPECT_EQ(files.open(), QStringList({"/srv/f3.txt", "/srv/f4.txt", "/srv/f5.txt"}));

    // Cancelling the job ends f3, f4 and f5. That makes five cancelled (f2, f3, f4, f5, f6)
    // against one done.
    queue.cancelJob(job);
    EXPECT_TRUE(files.open().isEmpty());
    const TransferSummary summary = queue.summary(job);
    EXPECT_TRUE(summary.finished);
    EXPECT_EQ(summary.done, 1);
    EXPECT_EQ(summary.cancelled, 5);
    EXPECT_EQ(texts(job).status, "Upload cancelled");
    // The one file that did land makes the listing stale.
    EXPECT_EQ(uploaded.size(), 1);
}

TEST_F(QueueFixture, FailedFilesAreNamedWithTheirReasonUntilRetriedOrDismissed)
{
    QSignalSpy uploaded(&queue, &TransferQueue::uploaded);
    const int job = queue.upload(plainFiles(3));
    files.finish("/srv/f1.txt");
    // A failure is reported with its message as the reason. A network error with an empty message
    // falls back to its code, "NETWORK_ERROR".
    files.finish("/srv/f2.txt", {QStringLiteral("FILE_ERROR"), QStringLiteral("Permission denied")});
    files.finish("/srv/f3.txt", {ApiEnvelope::NETWORK_ERROR, QString()});

    TransferSummary summary = queue.summary(job);
    ASSERT_TRUE(summary.finished);
    EXPECT_EQ(summary.failed, 2);
    EXPECT_EQ(
        summary.failures,
        (QList<std::pair<QString, QString>> {{"f2.txt", "Permission denied"}, {"f3.txt", "NETWORK_ERROR"}}));
    EXPECT_EQ(texts(job).status, "2 of 3 failed");
    EXPECT_EQ(uploaded.size(), 1);
    // Unlike a clean job, it stays on screen.
    QTest::qWait(TransferQueue::FINISHED_SHOWN_MS + 200);
    ASSERT_NE(queue.job(job), nullptr);

    // Only the two failed files start again, and the job counts as unfinished until they end.
    queue.retryFailed(job);
    EXPECT_EQ(files.open(), QStringList({"/srv/f2.txt", "/srv/f3.txt"}));
    EXPECT_FALSE(queue.summary(job).finished);
    files.finish("/srv/f2.txt");
    files.finish("/srv/f3.txt");
    summary = queue.summary(job);
    EXPECT_TRUE(summary.finished);
    EXPECT_EQ(summary.failed, 0);
    EXPECT_EQ(texts(job).status, "Complete");
    EXPECT_EQ(texts(job).percent, 100);
    // A clean finish removes the job once its display time is over.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return queue.job(job) == nullptr; }, TransferQueue::FINISHED_SHOWN_MS + 1000));
}

TEST_F(QueueFixture, ShowsSpeedAndTimeLeftFromRecentProgress)
{
    qint64 now = 0;
    // The injected clock fixes every progress time, so the rate is exact.
    queue.setClock([&now] { return now; });
    UploadPlan plan = plainFiles(1);
    plan.files[0].size = 10'000'000;
    const int job = queue.upload(plan);
    EXPECT_FALSE(queue.summary(job).bytesPerSecond);

    now = 1000;
    // 2,000,000 bytes at 1 s and 4,000,000 at 2 s give 2,000,000 B/s. The remaining 6,000,000
    // bytes take 3 s, and 4 of 10 MB is 40%. The text divides by 1,048,576: 2,000,000 / 1,048,576
    // ≈ 1.9 MB/s.
    files.calls[0].progress(2'000'000, 10'000'000);
    now = 2000;
    files.calls[0].progress(4'000'000, 10'000'000);
    const TransferSummary summary = queue.summary(job);
    ASSERT_TRUE(summary.bytesPerSecond);
    EXPECT_DOUBLE_EQ(*summary.bytesPerSecond, 2'000'000);
    EXPECT_EQ(summary.secondsLeft, 3);
    EXPECT_EQ(texts(job).percent, 40);
    EXPECT_EQ(texts(job).rate, "1.9 MB/s · 3 s left");
}

TEST(RateMeter, FollowsTheLastFewSecondsOnly)
{
    RateMeter meter;
    meter.record(0, 0);
    meter.record(100, 1000);
    // Samples only 100 ms apart give no rate.
    EXPECT_FALSE(meter.bytesPerSecond()) << "too short to judge";
    meter.record(1000, 10'000'000); // a fast start...
    for (qint64 at = 2000; at <= 10'000; at += 1000)
        meter.record(at, 10'000'000 + (at - 1000) * 1000); // ...then 1 MB/s
    ASSERT_TRUE(meter.bytesPerSecond());
    EXPECT_NEAR(*meter.bytesPerSecond(), 1'000'000, 1);
    // 2,500,000 bytes at 1,000,000 B/s is 2.5 s, reported as 3. With no rate there is no estimate.
    EXPECT_EQ(secondsLeft(2'500'000, 1'000'000.0), 3);
    EXPECT_FALSE(secondsLeft(100, std::nullopt));
}

QPushButton *buttonNamed(QWidget *root, const QString &accessibleName)
{
    // Hidden buttons are skipped, so a hidden button with the same name is never returned. The
    // result is the first visible match, or null.
    for (QPushButton *button : root->findChildren<QPushButton *>())
        if (!button->isHidden() && button->accessibleName() == accessibleName)
            return button;
    return nullptr;
}

TEST_F(QueueFixture, TheProgressDisplayCancelsOneFileRetriesAFailedOneAndClosesAnEndedJob)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window parents the view, and the stretch keeps the view at the top of the window.
    auto &view = *new TransferProgressView(look, queue, &window);
    layout->addWidget(&view);
    layout->addStretch();
    window.resize(340, 420);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(view.isVisible()) << "nothing to show yet";

    qint64 now = 0;
    queue.setClock([&now] { return now; });
    UploadPlan plan = plainFiles(4);
    plan.files[0].size = 50'000'000;
    const int job = queue.upload(plan);
    now = 2000;
    // 20,000,000 bytes in 2 s is 10,000,000 B/s. In 1,048,576-byte megabytes that shows as 9.5
    // MB/s.
    files.calls[0].progress(20'000'000, 50'000'000);
    view.render();
    ASSERT_TRUE(view.isVisible());
    EXPECT_EQ(view.findChild<QLabel *>("transferTitle")->text(), "Upload progress (0/4)");
    EXPECT_EQ(view.findChild<QLabel *>("transferStatus")->text(), "Uploading: f1.txt, f2.txt, f3.txt");
    EXPECT_EQ(view.findChild<QLabel *>("transferRate")->text(), "9.5 MB/s · 4 s left");
    for (QPushButton *button : view.findChildren<QPushButton *>())
        EXPECT_FALSE(button->accessibleName().isEmpty()) << button->objectName().toStdString();

    // Each file row has its own cancel button, found by accessible name.
    QPushButton *cancelSecond = buttonNamed(&view, "Cancel f2.txt");
    ASSERT_NE(cancelSecond, nullptr);
    cancelSecond->click();
    EXPECT_EQ(files.open(), QStringList({"/srv/f1.txt", "/srv/f3.txt", "/srv/f4.txt"}));

    files.finish("/srv/f3.txt", {QStringLiteral("FILE_ERROR"), QStringLiteral("Disk quota exceeded")});
    // The failed f3 has freed a place, so this download starts at once.
    const int download = queue.download("web", "/srv/db.dump", "/tmp/db.dump", 1'000'000);
    view.render();
    for (const char *theme : {"dark", "light"}) {
        ASSERT_TRUE(harness.inventory.themes.setTheme(QString::fromLatin1(theme)));
        QTest::qWait(20);
        test::saveScreenshot(&window, QStringLiteral("transfer-progress-") + QLatin1String(theme));
    }

    files.finish("/srv/f1.txt");
    files.finish("/srv/f4.txt");
    view.render();
    // Only f3 counts as failed. The cancelled f2 does not.
    EXPECT_EQ(view.findChild<QLabel *>("transferStatus")->text(), "1 of 4 failed");
    const auto failures = view.findChildren<QLabel *>("transferFailure");
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.first()->text(), "f3.txt: Disk quota exceeded");

    buttonNamed(&view, "Retry f3.txt")->click();
    // The retried f3 starts again after the download, which is still open.
    EXPECT_EQ(files.open(), QStringList({"/srv/db.dump", "/srv/f3.txt"}));
    files.finish("/srv/f3.txt", {QStringLiteral("FILE_ERROR"), QStringLiteral("Disk quota exceeded")});
    view.render();
    // Still failed: closing is how it goes away.
    buttonNamed(&view, "Close")->click();
    EXPECT_EQ(queue.job(job), nullptr);
    queue.cancelJob(download);
    view.render();
    EXPECT_EQ(view.findChild<QLabel *>("transferStatus")->text(), "Download cancelled");
}

} // namespace

#include "TransferQueueTest.moc"
