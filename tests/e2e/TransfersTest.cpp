// Transfers on the real workbench against the real brivane-server and a real sshd: a local folder with
// nested files dropped on the "sftp" listing lands on the host folders and bytes alike, and a large
// remote file dropped on the local files panel streams into the local folder byte for byte.
#include "ClientBuild.h"
#include "KeychainHost.h"
#include "ServiceSuite.h"
#include "browser/FileBrowserStore.h"
#include "local/LocalFilesPanel.h"
#include "local/LocalFolders.h"
#include "panel/RemoteFilePanel.h"
#include "root/ApplicationRoot.h"
#include "root/ClientServices.h"
#include "root/WorkspaceSlots.h"
#include "session/AccountStore.h"
#include "sshd/TestSshd.h"
#include "store/ConnectionStore.h"
#include "support/Screenshot.h"
#include "support/ServerProcess.h"
#include "support/ServiceClients.h"
#include "theme/ThemeStore.h"
#include "transfers/RemoteDragPayload.h"
#include "transfers/TransferQueue.h"
#include "tree/FileRowList.h"
#include "views/RemoteFilesTab.h"
#include "workbench/Workbench.h"
#include "workbench/state/WorkbenchLayout.h"
#include "workbench/workarea/WorkArea.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

using namespace brivane;
using namespace brivane::client;
using brivane::server::testing::TempDir;
using brivane::test::TestSshd;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, so a
// missing upload shows up as a failed comparison rather than a crash.
std::string readLocal(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The bytes depend only on the seed, so seeds 1 and 2 give the logo and the large file different
// contents. Each 32-bit output of mt19937 is cut down to one char.
std::string randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char &byte : bytes)
        byte = char(random());
    return bytes;
}

// Sends a drag-enter and then the drop straight to the widget, with no real drag session. The
// target therefore sees the same enter-then-drop order a mouse drag would give. The mime data
// stays owned by the caller.
void drop(QWidget *on, QPoint at, QMimeData *mime)
{
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(on, &enter);
    QDropEvent dropped(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(on, &dropped);
}

class Transfers : public test::ServiceSuite
{
protected:
    // The service starts once for the whole suite under this account, and every case runs against
    // it.
    static void SetUpTestSuite() { startService("transfers@example.com"); }
    void SetUp() override
    {
        // When the service is not ready, setup stops here and none of the members below are built.
        if (!serviceReady())
            return;
        const passwd *account = getpwnam(s_sshd->username().c_str());
        ASSERT_NE(account, nullptr);
        // The sshd account's home, with symlinks resolved, is where the large file is placed and
        // where the upload is checked.
        home = fs::canonical(account->pw_dir);
        // This is a static reset on ConnectionStore, called before new services are built, so link
        // state from an earlier case does not carry into this one.
        ConnectionStore::forgetLiveLinkResetForTesting();
        services = std::make_unique<ClientServices>(
            &host.bridge, QString::fromStdString(data.path().string()), test::clientBuildFor(*s_server));
        // The slots are copied into the lambda by value, so the factory does not refer to this
        // local after SetUp returns.
        const WorkbenchSlots views = workspaceSlots();
        root = std::make_unique<ApplicationRoot>(
            *services, [views](ClientServices &s) { return new Workbench(s, views); });
        root->resize(1280, 800);
        root->show();
        // After the token is applied, the case polls for up to 5000 ms for a Workbench child and
        // fails if none appears.
        services->account().applyServerToken(s_token,
                                             UserProfile {{{"id", "1"}, {"email", "transfers@example.com"}}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return workbench() != nullptr; }, 5000));
    }
    void TearDown() override
    {
        // The root is reset first because it was built with a reference to *services. Destroying
        // services first would leave the root referring to a dead object.
        root.reset();
        services.reset();
    }

    // Gives null before setup has built the root and after teardown has reset it.
    Workbench *workbench() const { return root ? root->findChild<Workbench *>() : nullptr; }
    // Gives null when the panel is not a RemoteFilePanel or its Sftp page is not a RemoteFilesTab.
    // It assumes workbench() is not null.
    RemoteFilesTab *sftpTab() const
    {
        auto *panel = qobject_cast<RemoteFilePanel *>(workbench()->remoteFilePanel());
        return panel ? qobject_cast<RemoteFilesTab *>(panel->page(PanelTab::Sftp)) : nullptr;
    }
    LocalFilesPanel *localPanel() const
    {
        return qobject_cast<LocalFilesPanel *>(workbench()->workArea()->localFilesPanel());
    }
    // The queue is looked up as a child of the files service on each call, so it is null until
    // that service has created one.
    TransferQueue *queue() const { return services->files().findChild<TransferQueue *>(); }
    // It requires at least one job. An empty queue is also not busy, so without that check a wait
    // started right after a drop could pass before anything was queued.
    bool transfersIdle() const { return queue() && !queue()->jobs().isEmpty() && !queue()->busy(); }
    // Searches column 0 for an exact display-text match and gives -1 when no row matches.
    int rowOf(const QString &name) const
    {
        QAbstractItemModel *model = sftpTab()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toString() == name)
                return row;
        return -1;
    }

    fs::path home;
    TempDir data;
    TempDir local;
    test::KeychainHost host;
    std::unique_ptr<ClientServices> services;
    std::unique_ptr<ApplicationRoot> root;
};

} // namespace

TEST_F(Transfers, UploadAFolderWithNestedFilesAndDownloadALargeFile)
{
    // A folder with nested files on this side; a large file on the host.
    const fs::path site = local.path() / "site";
    // Creating two folder levels means the upload must rebuild nested folders, not just copy
    // files.
    fs::create_directories(site / "assets/img");
    // The logo is 300 KiB of bytes from seed 1, big enough to be more than a short text file.
    const std::string logo = randomBytes(300 * 1024, 1);
    std::ofstream(site / "index.html", std::ios::binary) << "<h1>hello</h1>\n";
    std::ofstream(site / "assets/app.css", std::ios::binary) << "body { margin: 0 }\n";
    std::ofstream(site / "assets/img/logo.bin", std::ios::binary) << logo;
    // BRIVANE_TRANSFER_TEST_MB makes it larger for a check by hand.
    const int largeMb = qEnvironmentVariableIntValue("BRIVANE_TRANSFER_TEST_MB");
    // An unset or non-numeric variable reads as 0, which gives the default 8 MiB. A value such as
    // 64 gives 64 × 1024 × 1024 bytes, from seed 2.
    const std::string large = randomBytes(std::size_t(largeMb > 0 ? largeMb : 8) * 1024 * 1024, 2);
    {
        // The inner scope closes and flushes the stream before the chown below, so the file is
        // complete on disk.
        std::ofstream out(home / "dump.bin", std::ios::binary);
        out << large;
    }
    // The test process wrote the file, so it is handed to the sshd account to let that account's
    // session read it. A gid of -1 leaves the group unchanged.
    ASSERT_EQ(chown((home / "dump.bin").c_str(), getpwnam(s_sshd->username().c_str())->pw_uid, gid_t(-1)), 0);

    ConnectionForm form;
    form.connectionName = QStringLiteral("transfer host");
    form.host = QStringLiteral("127.0.0.1");
    form.port = s_sshd->port();
    form.username = QString::fromStdString(s_sshd->username());
    form.password = QString::fromStdString(s_sshd->password());
    ASSERT_TRUE(QCoro::waitFor(services->connections().createConnection(form)));
    // The first saved connection is taken to be the one just created.
    const QString id = services->connections().connections().first().id;
    ASSERT_TRUE(QCoro::waitFor(services->connections().connect(id)))
        << services->connections().state().error.value_or("").toStdString();

    workbench()->layout().setActiveTab(ActivityTab::Sftp);
    // Waiting for dump.bin in the listing shows both that the Sftp tab exists and that the home
    // folder has been listed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sftpTab() && rowOf("dump.bin") >= 0; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return localPanel() != nullptr; }, 5000));

    // Upload: the folder dropped below the listing's rows lands in the home directory.
    QMimeData upload;
    upload.setUrls({QUrl::fromLocalFile(QString::fromStdString(site.string()))});
    QWidget *viewport = sftpTab()->list()->viewport();
    // A point five pixels above the viewport's bottom edge lies below the few rows of the home
    // listing.
    drop(viewport, QPoint(20, viewport->height() - 5), &upload);
    ASSERT_TRUE(QTest::qWaitFor([&] { return transfersIdle(); }, 60000));
    // The upload is the first job. done counts the three files; on failure the message shows the
    // first failure's text.
    const TransferSummary uploaded = queue()->summary(queue()->jobs().first().id);
    EXPECT_EQ(uploaded.done, 3) << (uploaded.failures.isEmpty()
                                        ? ""
                                        : uploaded.failures.first().second.toStdString());
    EXPECT_EQ(readLocal(home / "site/index.html"), "<h1>hello</h1>\n");
    EXPECT_EQ(readLocal(home / "site/assets/app.css"), "body { margin: 0 }\n");
    EXPECT_EQ(readLocal(home / "site/assets/img/logo.bin"), logo);
    // The listing on screen was read again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf("site") >= 0; }, 20000));

    // Download: the large file dragged from the listing onto the local panel's open folder.
    const fs::path downloads = local.path() / "downloads";
    fs::create_directories(downloads);
    // The downloads folder is opened in the local panel so that the drop below has it as its open
    // folder.
    localPanel()->folders().open(QString::fromStdString(downloads.string()));
    // The model builds the same payload a drag of the dump.bin row would carry. The caller owns
    // the returned object, hence the unique_ptr.
    std::unique_ptr<QMimeData> payload(
        sftpTab()->model()->mimeData({sftpTab()->model()->index(rowOf("dump.bin"), 0)}));
    ASSERT_NE(payload, nullptr);
    drop(localPanel(), localPanel()->rect().center(), payload.get());
    // A second job appearing shows that the drop queued the download.
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue()->jobs().size() == 2; }, 5000));
    QTest::qWait(400); // the progress display follows a little behind
    // Screenshots are taken in both themes while the download may still be running. processEvents
    // lets the widgets repaint after each theme change.
    for (const char *theme : {"dark", "light"}) {
        services->themes().setTheme(QLatin1String(theme));
        QCoreApplication::processEvents();
        test::saveScreenshot(root.get(), QStringLiteral("transfers-workbench-") + QLatin1String(theme));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !queue()->busy(); }, 60000));
    ASSERT_TRUE(fs::exists(downloads / "dump.bin"));
    EXPECT_TRUE(readLocal(downloads / "dump.bin") == large) << "the downloaded bytes differ";
    // After the job ends, no .dump.bin.part file may be left in the folder.
    EXPECT_FALSE(fs::exists(downloads / ".dump.bin.part"));
}
