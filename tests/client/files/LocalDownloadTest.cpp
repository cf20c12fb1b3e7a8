// Saving remote files locally: the name from the drag source is cut to its last component, an existing
// file is replaced only when the user agrees, and the bytes stream into a hidden partial file that
// replaces the target only once the download is complete.
#include "transfers/LocalDownload.h"

#include "FilesHarness.h"
#include "api/ServiceSession.h"
#include "service/DownloadFile.h"
#include "transfers/LocalName.h"
#include "transfers/TransferQueue.h"
#include "widgets/WorkbenchLook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;

namespace {

// Gives empty bytes when the file cannot be opened, so a missing file and an empty one read the
// same.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE inside a void helper only returns from the helper; the calling test carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(LocalFileName, KeepsOnlyTheLastComponentOfADraggedName)
{
    // Names are cut at both slash and backslash to their last component; a trailing slash, ".",
    // "..", an empty or a blank name leaves nothing usable and yields nullopt.
    const QList<std::pair<QString, std::optional<QString>>> cases {
        {"report.txt", "report.txt"}, {"../../.bashrc", ".bashrc"},
        {"/etc/passwd", "passwd"},    {"..\\..\\boot.ini", "boot.ini"},
        {"logs/", std::nullopt},      {"..", std::nullopt},
        {".", std::nullopt},          {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto &[dragged, expected] : cases)
        EXPECT_EQ(localFileName(dragged), expected) << dragged.toStdString();
}

TEST(DownloadFile, WritesBesideTheTargetAndReplacesItOnlyOnCommit)
{
    QTemporaryDir folder;
    const QString target = folder.filePath("app.log");
    writeFile(target, "old");
    // The partial is a hidden sibling of the target: a dot before the name and .part after it, in
    // the same folder.
    const QString partial = DownloadFile::partialPath(target);
    EXPECT_EQ(partial, folder.filePath(".app.log.part"));
    {
        // While bytes are written, only the partial exists and the target keeps its old bytes;
        // commit puts the new content in place and removes the partial.
        DownloadFile file(target);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write("new bytes"));
        EXPECT_TRUE(QFile::exists(partial));
        EXPECT_EQ(readAll(target), "old");
        ASSERT_TRUE(file.commit());
    }
    EXPECT_EQ(readAll(target), "new bytes");
    EXPECT_FALSE(QFile::exists(partial));

    {
        // Letting a DownloadFile go out of scope without commit removes the partial and leaves the
        // target untouched.
        DownloadFile abandoned(target);
        ASSERT_TRUE(abandoned.open());
        ASSERT_TRUE(abandoned.write("half"));
    }
    EXPECT_EQ(readAll(target), "new bytes") << "a download that never completed changes nothing";
    EXPECT_FALSE(QFile::exists(partial));
}

struct DownloadFixture : ::testing::Test
{
    test::FilesHarness harness;
    TransferQueue queue {harness.service};
    WorkbenchLook look {*harness.inventory.client.language, harness.inventory.themes,
                        harness.inventory.settings};
    QTemporaryDir folder;

    // A fresh LocalDownload per call, using the harness prompts, so its confirmations and alerts
    // are recorded in the harness.
    LocalDownload downloads() { return LocalDownload(queue, harness.context_().prompts, look); }
    static RemoteFileEntry remoteFile(const QString &name, const QString &path, qint64 size)
    {
        return RemoteFileEntry {name, path, false, size, {}};
    }
    // Tests poll this until the queue has finished its job.
    bool idle() const { return !queue.busy(); }
};

TEST_F(DownloadFixture, StreamsTheFileIntoTheFolderUnderItsBaseName)
{
    // Three MiB plus 17 bytes, an odd length, filled with a varying pattern so the comparison
    // checks every byte.
    QByteArray body(3 * 1024 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char(i * 7);
    harness.inventory.service.on("GET", FileService::BASE + "download",
                                 test::FakeService::Reply {200, body, "application/octet-stream"});

    // The dragged name "../../evil.bin" is cut to its base name, so the file lands inside the
    // folder, with no partial left and nothing written to the parent.
    const auto outcome = downloads().start(
        nullptr, "web", remoteFile("../../evil.bin", "/srv/evil.bin", body.size()), folder.path());
    ASSERT_EQ(outcome, LocalDownload::Outcome::Started);
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle(); }, 10000));
    const TransferSummary summary = queue.summary(queue.jobs().first().id);
    EXPECT_EQ(summary.done, 1) << summary.failures.value(0).second.toStdString();
    EXPECT_EQ(readAll(folder.filePath("evil.bin")), body);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"evil.bin"}));
    EXPECT_FALSE(QFile::exists(QDir(folder.path()).filePath("../evil.bin")));
}

TEST_F(DownloadFixture, AFailedDownloadSaysWhyAndLeavesTheOldFile)
{
    writeFile(folder.filePath("gone.txt"), "kept");
    // A 404 with a JSON body: the failure reason is taken from the info field, and the old file
    // stays as it was with no partial beside it.
    harness.inventory.service.on(
        "GET", FileService::BASE + "download",
        test::FakeService::Reply {404, R"({"code":"FILE_NOT_FOUND","info":"No such file: /srv/gone.txt"})"});

    ASSERT_EQ(downloads().start(nullptr, "web", remoteFile("gone.txt", "/srv/gone.txt", 4), folder.path()),
              LocalDownload::Outcome::Started);
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle(); }, 10000));
    const TransferSummary summary = queue.summary(queue.jobs().first().id);
    ASSERT_EQ(summary.failed, 1);
    EXPECT_EQ(summary.failures.first().second, "No such file: /srv/gone.txt");
    EXPECT_EQ(readAll(folder.filePath("gone.txt")), "kept");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"gone.txt"}));
}

TEST_F(DownloadFixture, AnExpiredSignInEndsTheSession)
{
    // A 401 reports the session-expired message and marks the expiry as handled on the session.
    harness.inventory.service.on("GET", FileService::BASE + "download",
                                 test::FakeService::Reply {401, R"({"code":"401","info":"expired"})"});
    downloads().start(nullptr, "web", remoteFile("a.txt", "/srv/a.txt", 1), folder.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle(); }, 10000));
    EXPECT_EQ(queue.summary(queue.jobs().first().id).failures.first().second,
              "Your session expired. Sign in again.");
    EXPECT_TRUE(harness.inventory.client.session->expiryHandled());
}

TEST_F(DownloadFixture, ReplacesAnExistingFileOnlyWhenTheUserAgrees)
{
    harness.inventory.service.on("GET", FileService::BASE + "download",
                                 test::FakeService::Reply {200, "fresh", "application/octet-stream"});
    writeFile(folder.filePath("notes.md"), "mine");

    // An existing target asks once, naming the file; declining returns Declined, queues nothing
    // and keeps the contents, while agreeing starts a job that replaces them.
    harness.answer = false;
    EXPECT_EQ(downloads().start(nullptr, "web", remoteFile("notes.md", "/srv/notes.md", 5), folder.path()),
              LocalDownload::Outcome::Declined);
    ASSERT_EQ(harness.asked.size(), 1);
    EXPECT_TRUE(harness.asked.first().contains("notes.md"));
    EXPECT_TRUE(queue.jobs().isEmpty());
    EXPECT_EQ(readAll(folder.filePath("notes.md")), "mine");

    harness.answer = true;
    EXPECT_EQ(downloads().start(nullptr, "web", remoteFile("notes.md", "/srv/notes.md", 5), folder.path()),
              LocalDownload::Outcome::Started);
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle(); }, 10000));
    EXPECT_EQ(readAll(folder.filePath("notes.md")), "fresh");
}

TEST_F(DownloadFixture, RefusesFoldersAndNamesThatLeaveNothing)
{
    // Each refusal raises one alert and queues nothing: a directory, a name that leaves nothing,
    // and a destination folder that does not exist, reported as NotWritable.
    RemoteFileEntry directory {"logs", "/var/log", true, std::nullopt, {}};
    EXPECT_EQ(downloads().start(nullptr, "web", directory, folder.path()), LocalDownload::Outcome::Directory);
    EXPECT_EQ(downloads().start(nullptr, "web", remoteFile("..", "/srv/..", 1), folder.path()),
              LocalDownload::Outcome::UnusableName);
    EXPECT_EQ(
        downloads().start(nullptr, "web", remoteFile("a.txt", "/srv/a.txt", 1), folder.filePath("missing")),
        LocalDownload::Outcome::NotWritable);
    EXPECT_EQ(harness.alerts.size(), 3);
    EXPECT_TRUE(queue.jobs().isEmpty());
}

} // namespace
