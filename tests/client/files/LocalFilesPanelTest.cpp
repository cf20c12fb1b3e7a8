// The local files panel on real widgets with a real folder on disk, and the remote listing as a drop
// target: folder tabs and what the tree leaves out, uploading the selected folder into the remote
// directory selected (folders first), a remote file dropped in downloading into the folder, desktop
// folders dropped opening as tabs; pictures in a dark and a light theme.
#include "local/LocalFilesPanel.h"

#include "FilesHarness.h"
#include "local/LocalFolders.h"
#include "local/LocalTreeModel.h"
#include "support/Screenshot.h"
#include "transfers/RemoteDragPayload.h"
#include "transfers/RemoteDropTarget.h"
#include "transfers/TransferProgressView.h"
#include "transfers/TransferQueue.h"
#include "tree/FileRowList.h"
#include "views/RemoteFilesTab.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;

namespace {

// Parent folders are made first, so a nested path such as "app/node_modules/x/index.js" can be
// written in one call. A failing ASSERT_TRUE here leaves only this helper; the calling test
// carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Shared state: `chosen` is read by the folder picker each time it is asked, so a test sets it
// before clicking "open". `sent` collects the create-directory and upload requests that reach the
// fake service, so tests can check the order folders and files were sent in.
struct PanelFixture : ::testing::Test
{
    test::FilesHarness files;
    // Members are built in declaration order, so the queue is made after the harness whose service
    // it uses.
    TransferQueue queue {files.service};
    QTemporaryDir disk;
    QString chosen; // what the folder picker answers
    QStringList sent; // "mkdir path" and "upload path", in the order the service saw them

    PanelFixture()
    {
        const QString base = FileService::BASE;
        // Each handler records the fully decoded "path" query item and answers success. Entries
        // land in `sent` in the order the service handled them, which the folders-first checks
        // rely on.
        files.inventory.service.on("POST", base + "upload", [this](const test::RecordedRequest &r) {
            sent.append("upload " + test::FakeHost::query(r).queryItemValue("path", QUrl::FullyDecoded));
            return test::FakeHost::ok();
        });
        files.inventory.service.on("POST", base + "create-directory", [this](const test::RecordedRequest &r) {
            sent.append("mkdir " + test::FakeHost::query(r).queryItemValue("path", QUrl::FullyDecoded));
            return test::FakeHost::ok();
        });
        // The project folder holds src/main.c, README.md and build.sh, which the tree shows. It
        // also holds .env, .git/HEAD and node_modules/x/index.js, which the tree must leave out.
        // That is why openApp expects exactly three rows.
        writeFile(disk.filePath("app/src/main.c"), "int main() { return 0; }\n");
        writeFile(disk.filePath("app/README.md"), "# app\n");
        writeFile(disk.filePath("app/.env"), "SECRET=1\n");
        writeFile(disk.filePath("app/.git/HEAD"), "ref: refs/heads/main\n");
        writeFile(disk.filePath("app/node_modules/x/index.js"), "\n");
        writeFile(disk.filePath("app/build.sh"), "#!/bin/sh\n");
    }

    FileViewContext context()
    {
        FileViewContext made = files.context_();
        // The lambda captures `this`, not the current value, so later changes to `chosen` reach
        // the picker. Transfers go to the fixture's queue so that idle() sees them.
        made.prompts.chooseFolder = [this](QWidget *, const QString &) { return chosen; };
        made.transfers = &queue;
        return made;
    }
    std::unique_ptr<LocalFilesPanel> showPanel()
    {
        auto panel = std::make_unique<LocalFilesPanel>(context());
        panel->resize(420, 560);
        panel->show();
        // EXPECT instead of ASSERT because a fatal gtest assertion cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        return panel;
    }
    // Only the direct children of the tree's root index, column 0, are read. Rows inside an
    // expanded folder are not counted.
    static QStringList rows(LocalFilesPanel &panel)
    {
        QStringList names;
        const QModelIndex root = panel.tree()->rootIndex();
        for (int row = 0; row < panel.model()->rowCount(root); ++row)
            names.append(panel.model()->index(row, 0, root).data().toString());
        return names;
    }
    void openApp(LocalFilesPanel &panel)
    {
        chosen = disk.filePath("app");
        panel.openButton()->click();
        // Three is the number of visible entries in "app": src, build.sh and README.md. On a
        // timeout the rows actually shown are printed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return rows(panel).size() == 3; }, 5000))
            << rows(panel).join(",").toStdString();
    }
    void listHome()
    {
        files.store.navigateToPath("web", "/home/ops");
        // The test waits until the "web" tree both sits on /home/ops and has finished loading its
        // root. Later checks of the remote upload target then read a settled listing.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const ConnectionTree *tree = files.store.state().tree("web");
                return tree && tree->currentPath == "/home/ops" && !tree->loadingRoot;
            },
            5000));
    }
    // Enter and drop are delivered synchronously with sendEvent, both as copy actions. Drop events
    // do not take ownership of the mime data, so the tests delete their QMimeData objects
    // themselves.
    static void drop(QWidget *on, QPoint at, QMimeData *mime)
    {
        QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(on, &enter);
        QDropEvent dropped(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(on, &dropped);
    }
    // An empty queue also counts as idle. Waits that follow a drop therefore also require at least
    // one job, so they cannot pass before the transfer is queued.
    bool idle() const { return !queue.busy(); }
};

TEST_F(PanelFixture, OpensFoldersAsTabsLeavingOutHiddenEntriesGitAndNodeModules)
{
    auto panel = showPanel();
    EXPECT_FALSE(panel->uploadButton()->isVisible()) << "no folder yet";
    openApp(*panel);
    // Folders come first. "build.sh" sorts before "README.md", which is not plain byte order,
    // where 'R' comes before 'b'.
    EXPECT_EQ(rows(*panel), QStringList({"src", "build.sh", "README.md"}));
    EXPECT_EQ(panel->tabs()->count(), 1);
    EXPECT_EQ(panel->tabs()->tabText(0), "app");

    // Opening app/src adds a second tab and makes it active, so the root then lists only main.c.
    chosen = disk.filePath("app/src");
    panel->openButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows(*panel) == QStringList({"main.c"}); }, 5000));
    // Opening a folder already open only brings its tab forward.
    chosen = disk.filePath("app");
    panel->openButton()->click();
    EXPECT_EQ(panel->tabs()->count(), 2);
    EXPECT_EQ(panel->tabs()->currentIndex(), 0);

    // Closing the active tab activates the last one left.
    panel->folders().close(panel->folders().activeId().value());
    EXPECT_EQ(panel->tabs()->count(), 1);
    EXPECT_EQ(panel->folders().active()->name, "src");
    // Each control must carry an accessible name. Its objectName is printed so a failure says
    // which control lacks one.
    for (QWidget *control :
         {static_cast<QWidget *>(panel->openButton()), static_cast<QWidget *>(panel->uploadButton()),
          static_cast<QWidget *>(panel->tabs()), static_cast<QWidget *>(panel->tree())})
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
}

TEST_F(PanelFixture, UploadsTheSelectedFolderIntoTheRemoteDirectoryFoldersFirst)
{
    auto panel = showPanel();
    openApp(*panel);
    // With no remote directory listed yet, the target falls back to "/".
    EXPECT_EQ(panel->targetLabel()->text(), "Upload to /") << "nothing listed yet";
    listHome();
    files.store.setSelectedPath("web", "/home/ops/app");
    EXPECT_EQ(panel->targetLabel()->text(), "Upload to /home/ops/app");

    // Row 0 is "src", because folders sort first.
    const QModelIndex src = panel->model()->index(0, 0, panel->tree()->rootIndex());
    panel->tree()->setCurrentIndex(src);
    ASSERT_TRUE(panel->uploadButton()->isEnabled());
    panel->uploadButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle(); }, 5000));
    // The selected folder is created under the target before its file is uploaded: "/home/ops/app"
    // + "/src", then "/src/main.c".
    EXPECT_EQ(sent, QStringList({"mkdir /home/ops/app/src", "upload /home/ops/app/src/main.c"}));

    // Nothing selected: the whole folder, its hidden entries included (they are the user's files).
    sent.clear();
    // With nothing selected, the open folder itself is uploaded, so its name "app" becomes a new
    // directory under the target: /home/ops/app/app. The wait also asks for at least 8 requests,
    // because idle() can already be true before the requests start.
    panel->tree()->clearSelection();
    panel->uploadButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle() && sent.size() >= 8; }, 5000))
        << sent.join(",").toStdString();
    EXPECT_EQ(sent.indexOf("mkdir /home/ops/app/app"), 0);
    // A parent directory must exist before any file inside it is sent.
    EXPECT_LT(sent.indexOf("mkdir /home/ops/app/app/src"),
              sent.indexOf("upload /home/ops/app/app/src/main.c"));
    EXPECT_TRUE(sent.contains("upload /home/ops/app/app/README.md"));
}

TEST_F(PanelFixture, ARemoteFileDroppedInDownloadsIntoTheFolderAndAFolderIsRefused)
{
    // The download route answers with an 11-byte body.
    files.inventory.service.on("GET", FileService::BASE + "download",
                               test::FakeService::Reply {200, "port: 8080\n", "application/octet-stream"});
    auto panel = showPanel();

    // The size 11 matches "port: 8080\n" (4 + 1 + 1 + 4 + 1 bytes). The second field is the full
    // remote path, and `false` marks it as a file.
    RemoteFileEntry config {"config.yaml", "/home/ops/app/config.yaml", false, 11, {}};
    auto *early = new QMimeData;
    early->setData(remoteEntryMimeType(), remoteEntryPayload(config, "web"));
    // The drop comes before any local folder is open, so there is nowhere to save the file. The
    // panel raises an alert and queues nothing.
    drop(panel.get(), QPoint(200, 200), early);
    EXPECT_EQ(files.alerts, QStringList({"Open or select a local folder first"}));

    openApp(*panel);
    auto *mime = new QMimeData;
    mime->setData(remoteEntryMimeType(), remoteEntryPayload(config, "web"));
    // The file is saved under the active folder with the entry's name: app/config.yaml.
    drop(panel.get(), QPoint(200, 500), mime);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !queue.jobs().isEmpty() && idle(); }, 5000));
    QFile saved(disk.filePath("app/config.yaml"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "port: 8080\n");

    // A directory entry, with `true` and no size, is refused with an alert instead of being
    // downloaded.
    RemoteFileEntry folder {"logs", "/var/log", true, std::nullopt, {}};
    auto *folderMime = new QMimeData;
    folderMime->setData(remoteEntryMimeType(), remoteEntryPayload(folder, "web"));
    drop(panel.get(), QPoint(200, 500), folderMime);
    EXPECT_EQ(files.alerts.last(),
              "Whole remote folders cannot be downloaded by dragging yet; drag a single file");

    // Folders from the desktop open as tabs.
    auto *desktop = new QMimeData;
    // Local file URLs that point at a folder open that folder as a tab and make it active.
    desktop->setUrls({QUrl::fromLocalFile(disk.filePath("app/src"))});
    drop(panel.get(), QPoint(200, 300), desktop);
    EXPECT_EQ(panel->folders().active()->name, "src");
    delete early;
    delete mime;
    delete folderMime;
    delete desktop;
}

TEST_F(PanelFixture, LocalFilesDroppedOnARemoteRowLandInThatRowsDirectory)
{
    listHome();
    // Transfer mode over the "web" tree, which listHome has already moved to /home/ops.
    RemoteFilesTab tab(context(), RemoteFilesTab::Mode::Transfer);
    tab.resize(320, 600);
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    ASSERT_NE(tab.dropTarget(), nullptr);
    int fileRow = -1;
    int dirRow = -1;
    for (int row = 0; row < tab.model()->rowCount(); ++row) {
        const QString name = tab.model()->index(row, 0).data().toString();
        if (name == "notes.md")
            fileRow = row;
        if (name == "app")
            dirRow = row;
    }
    ASSERT_GE(fileRow, 0);
    ASSERT_GE(dirRow, 0);
    // A drop on a file row targets the file's directory, a drop on a directory row targets that
    // directory, and row -1 (empty space) targets the current path.
    EXPECT_EQ(tab.dropDirectory(fileRow), "/home/ops");
    EXPECT_EQ(tab.dropDirectory(dirRow), "/home/ops/app");
    EXPECT_EQ(tab.dropDirectory(-1), "/home/ops");

    auto *mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(disk.filePath("app/README.md"))});
    QWidget *viewport = tab.list()->viewport();
    // Drag events for a list arrive at its viewport, so the drop is aimed at the centre of the
    // "app" row there.
    const QPoint onDir = tab.list()->visualRect(tab.model()->index(dirRow, 0)).center();
    drop(viewport, onDir, mime);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !queue.jobs().isEmpty() && idle(); }, 5000));
    // A single file needs no create-directory request, only one upload into the row's directory.
    EXPECT_EQ(sent, QStringList({"upload /home/ops/app/README.md"}));
    delete mime;

    // The transfer listing's rows drag out as the remote drag payload.
    const QModelIndex notes = tab.model()->index(fileRow, 0);
    EXPECT_TRUE(tab.model()->flags(notes) & Qt::ItemIsDragEnabled);
    // The returned mime object is held in a unique_ptr so that the test deletes it.
    std::unique_ptr<QMimeData> payload(tab.model()->mimeData({notes}));
    // The payload decodes back into both the connection id and the full remote path.
    const auto dragged = draggedRemoteEntry(*payload);
    ASSERT_TRUE(dragged);
    EXPECT_EQ(dragged->connectionId, "web");
    EXPECT_EQ(dragged->entry.path, "/home/ops/notes.md");
}

TEST_F(PanelFixture, WithNoHostShownADropUploadsNothing)
{
    // An empty inventory leaves the tab with no host to show. The drop target is then called
    // directly, without showing the tab.
    files.inventory.load({});
    RemoteFilesTab tab(context(), RemoteFilesTab::Mode::Transfer);
    const int job = tab.dropTarget()->drop({disk.filePath("app/README.md")}, QPoint(10, 10));
    // A job id of 0 means no job was queued. The alert asks for a server, and no request reaches
    // the service.
    EXPECT_EQ(job, 0);
    EXPECT_EQ(files.alerts, QStringList({"Select a target server first"}));
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(PanelFixture, Pictures)
{
    listHome();
    auto panel = showPanel();
    for (const char *theme : {"dark", "light"}) {
        ASSERT_TRUE(files.inventory.themes.setTheme(QString::fromLatin1(theme)));
        // A short wait lets the widgets restyle before each picture is taken.
        QTest::qWait(20);
        test::saveScreenshot(panel.get(), QStringLiteral("local-files-empty-") + QLatin1String(theme));
    }
    openApp(*panel);
    // Expanding the first row ("src") puts a nested level into the picture.
    panel->tree()->expand(panel->model()->index(0, 0, panel->tree()->rootIndex()));
    QTest::qWait(200);
    UploadPlan plan;
    plan.connectionId = "web";
    plan.targetDirectory = "/home/ops";
    // The plan is built by hand instead of through the panel. Its size of 6 matches "# app\n".
    plan.files.append({disk.filePath("app/README.md"), "README.md", 6});
    // Re-registering the upload route with a failure gives the progress view a failed item to
    // draw.
    files.inventory.service.on("POST", FileService::BASE + "upload",
                               test::FakeHost::failure("No space left on device"));
    queue.upload(plan);
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle(); }, 5000));
    // A render is forced so the progress view shows the finished, failed job before the pictures.
    panel->progress()->render();
    for (const char *theme : {"dark", "light"}) {
        ASSERT_TRUE(files.inventory.themes.setTheme(QString::fromLatin1(theme)));
        QTest::qWait(50);
        test::saveScreenshot(panel.get(), QStringLiteral("local-files-") + QLatin1String(theme));
    }
}

} // namespace
