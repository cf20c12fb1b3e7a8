// Remote files on the real workbench against the real brivane-server and a real sshd: browse the home,
// open, edit and save a file, rename and delete entries, save a root-owned file through the sudo retry,
// and open a file that is not UTF-8 read-only.
#include "ClientBuild.h"
#include "KeychainHost.h"
#include "ServiceSuite.h"
#include "bridge/HostBridge.h"
#include "browser/FileBrowserStore.h"
#include "editor/CodeEditor.h"
#include "editor/FileWorkspace.h"
#include "i18n/LanguageStore.h"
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
#include "tree/FileTreeModel.h"
#include "vault/KeychainVault.h"
#include "vault/SecretServiceStore.h"
#include "vault/SessionTokenStore.h"
#include "vault/VaultCommands.h"
#include "views/EntryActions.h"
#include "views/EntryDialog.h"
#include "views/RemoteFilesTab.h"
#include "workbench/Workbench.h"
#include "workbench/state/WorkbenchLayout.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace brivane;
using namespace brivane::client;
using brivane::server::testing::ServerProcess;
using brivane::server::testing::TempDir;
using brivane::test::TestSshd;
namespace fs = std::filesystem;

namespace {

using Host = test::KeychainHost;

// Reads the whole file as raw bytes; a missing file gives an empty string.
std::string readLocal(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The test runs as root, so a new file is root's until chown hands it to owner. A gid of -1 leaves
// the group as it is.
void writeLocal(const fs::path &path, const std::string &bytes, uid_t owner)
{
    std::ofstream(path, std::ios::binary) << bytes;
    ASSERT_EQ(chown(path.c_str(), owner, static_cast<gid_t>(-1)), 0);
}

// Answers the next message box with the button whose text is `text`.
void answerNextMessageBox(const QString &text, QStringList *seen)
{
    // Checks every 20 ms and records the text of every visible message box it sees. It clicks the
    // first button whose text matches and stops. When no box has that button it reschedules
    // itself, so a box without the button is recorded again on each tick.
    QTimer::singleShot(20, [text, seen] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible()) {
                seen->append(box->text());
                for (QAbstractButton *button : box->buttons())
                    if (button->text() == text) {
                        button->click();
                        return;
                    }
            }
        answerNextMessageBox(text, seen);
    });
}

class RemoteFiles : public test::ServiceSuite
{
protected:
    // Without root the suite starts nothing, and SetUp skips each test.
    static void SetUpTestSuite()
    {
        if (geteuid() != 0)
            return;
        TestSshd::Options options;
        // The sudo retry on save needs sudo that asks for no password.
        options.passwordlessSudo = true;
        startService("files@example.com", options);
    }
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "a throwaway account with sudo rights needs root";
        ASSERT_TRUE(s_sshd->running()) << s_sshd->error();
        ASSERT_NE(s_server, nullptr);
        ASSERT_FALSE(s_token.isEmpty());
        // The sshd's account supplies the uid that owns the test files. Its home is canonicalised
        // so it compares equal to the path the files tab reports.
        const passwd *account = getpwnam(s_sshd->username().c_str());
        ASSERT_NE(account, nullptr);
        uid = account->pw_uid;
        home = fs::canonical(account->pw_dir);

        ConnectionStore::forgetLiveLinkResetForTesting();
        const BuildSettings build = test::clientBuildFor(*s_server);
        services = std::make_unique<ClientServices>(&host.bridge,
                                                    QString::fromStdString(data.path().string()), build);
        const WorkbenchSlots views = workspaceSlots();
        root = std::make_unique<ApplicationRoot>(
            *services, [views](ClientServices &s) { return new Workbench(s, views); });
        root->resize(1280, 800);
        root->show();
        services->account().applyServerToken(s_token,
                                             UserProfile {{{"id", "1"}, {"email", "files@example.com"}}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return workbench() != nullptr; }, 5000));
    }

    void TearDown() override
    {
        root.reset();
        services.reset();
    }

    // Null-safe while root is unset or the workbench has not been built yet.
    Workbench *workbench() const { return root ? root->findChild<Workbench *>() : nullptr; }
    RemoteFilesTab *filesTab() const
    {
        auto *panel = qobject_cast<RemoteFilePanel *>(workbench()->remoteFilePanel());
        // Null until the panel exists and its Files page is a RemoteFilesTab.
        return panel ? qobject_cast<RemoteFilesTab *>(panel->page(PanelTab::Files)) : nullptr;
    }
    FileWorkspace *workspace() const { return workbench()->findChild<FileWorkspace *>(); }
    FileBrowserStore &files() const { return services->files(); }
    QString t(const char *key) const { return services->language().t(QLatin1String(key)); }
    // Returns the first row whose column-0 text equals name, or -1. It reads the model afresh each
    // time, so it can be polled while listings load.
    int rowOf(const QString &name) const
    {
        QAbstractItemModel *model = filesTab()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toString() == name)
                return row;
        return -1;
    }
    // True once the active tab is for this exact path and has finished loading.
    bool openedAndLoaded(const QString &path) const
    {
        const OpenFileTab *tab = files().state().activeTab();
        return tab && tab->path == path && !tab->loading;
    }
    // An absolute remote path under the home. The sshd runs on this machine, so the same path
    // reaches the file directly.
    QString remote(const char *name) const { return QString::fromStdString((home / name).string()); }

    uid_t uid = 0;
    fs::path home;
    TempDir data;
    Host host;
    std::unique_ptr<ClientServices> services;
    std::unique_ptr<ApplicationRoot> root;
};

} // namespace

TEST_F(RemoteFiles, BrowseOpenEditSaveRenameDeleteSudoSaveAndANonUtf8File)
{
    writeLocal(home / "notes.txt", "first line\n", uid);
    // Latin-1 early on is judged binary; past the service's binary probe it is text flagged as not UTF-8.
    writeLocal(home / "short-latin1.txt", "caf\xE9 au lait\n", uid);
    // 9000 '#' bytes push the non-UTF-8 byte past the binary probe described above.
    writeLocal(home / "latin1.txt", std::string(9000, '#') + "\ncaf\xE9 au lait\n", uid);
    // root's file in root's directory: the login user can neither write it nor replace it.
    fs::create_directory(home / "system");
    // Owner 0. The "system" directory was created by root and never chowned, so the login user can
    // neither write the file nor replace it.
    writeLocal(home / "system/root.conf", "owner=root\n", 0);
    // Mode 0644, which the sudo save must leave unchanged.
    fs::permissions(home / "system/root.conf",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::others_read);
    fs::create_directory(home / "old-dir");
    // old-dir is handed to the login user so that the delete below can succeed without sudo.
    ASSERT_EQ(chown((home / "old-dir").c_str(), uid, static_cast<gid_t>(-1)), 0);

    ConnectionForm form;
    form.connectionName = QStringLiteral("files host");
    form.host = QStringLiteral("127.0.0.1");
    form.port = s_sshd->port();
    form.username = QString::fromStdString(s_sshd->username());
    form.password = QString::fromStdString(s_sshd->password());
    // The connection is made through the store, not the editor UI; the hosts test covers the
    // editor.
    ASSERT_TRUE(QCoro::waitFor(services->connections().createConnection(form)));
    // The fixture's fresh data directory holds only this connection, so the first one is it.
    const QString id = services->connections().connections().first().id;
    ASSERT_TRUE(QCoro::waitFor(services->connections().connect(id)))
        << services->connections().state().error.value_or("").toStdString();

    QStringList asked; // the questions of the message boxes answered, in order

    // Browse: the "files" tab lists the login user's home.
    workbench()->layout().setActiveTab(ActivityTab::Files);
    // The listing may take up to 20 s. The tree's current path must then be the login user's home.
    ASSERT_TRUE(QTest::qWaitFor([&] { return filesTab() && rowOf("notes.txt") >= 0; }, 20000));
    EXPECT_EQ(files().state().tree(id)->currentPath, QString::fromStdString(home.string()));

    // Open, edit and save.
    filesTab()->activateRow(rowOf("notes.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return openedAndLoaded(remote("notes.txt")) && workspace(); }, 20000));
    // A short pause for the workspace to show the page for the loaded tab.
    QTest::qWait(50);
    ASSERT_EQ(workspace()->shownPage(), "editorPage");
    EXPECT_EQ(workspace()->editor()->text(), "first line\n");
    workspace()->editButton()->click();
    workspace()->editor()->append("second line\n");
    workspace()->saveButton()->click();
    // Editing ends once the save has gone through; the bytes are then checked on disk.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !workspace()->editing(); }, 20000));
    EXPECT_EQ(readLocal(home / "notes.txt"), "first line\nsecond line\n");
    for (const char *theme : {"dark", "light"}) {
        services->themes().setTheme(QLatin1String(theme));
        QCoreApplication::processEvents();
        test::saveScreenshot(root.get(), QStringLiteral("files-workbench-") + QLatin1String(theme));
    }

    // A root-owned file: the plain save is refused, the sudo retry writes it.
    filesTab()->activateRow(rowOf("system"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf("root.conf") >= 0; }, 20000));
    filesTab()->activateRow(rowOf("root.conf"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return openedAndLoaded(remote("system/root.conf")); }, 20000));
    QTest::qWait(50);
    workspace()->startEditing();
    workspace()->editor()->append("changed=yes\n");
    // Armed before the save. It answers the permission question with the confirm button and
    // records the question.
    answerNextMessageBox(t("confirmAction"), &asked);
    workspace()->saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !workspace()->editing(); }, 20000))
        << asked.join('|').toStdString();
    // Exactly one question was asked, and it was the sudo one.
    EXPECT_EQ(asked, QStringList({t("fileSavePermissionSudo")}));
    EXPECT_EQ(readLocal(home / "system/root.conf"), "owner=root\nchanged=yes\n");
    // After the sudo write the mode is still 0644 and the owner is still root.
    EXPECT_EQ(fs::status(home / "system/root.conf").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    // Zero-initialised before stat fills it.
    struct stat facts
    {
    };
    ASSERT_EQ(stat((home / "system/root.conf").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_uid, 0u) << "still root's";

    // Not UTF-8: read-only with a note; Edit is not offered.
    filesTab()->activateRow(rowOf("latin1.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return openedAndLoaded(remote("latin1.txt")); }, 20000));
    QTest::qWait(50);
    // Flagged as not UTF-8, shown read-only with a note, and Edit is disabled.
    EXPECT_TRUE(files().state().activeTab()->notUtf8);
    EXPECT_TRUE(workspace()->readOnlyNote()->isVisible());
    EXPECT_FALSE(workspace()->editButton()->isEnabled());
    filesTab()->activateRow(rowOf("short-latin1.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return openedAndLoaded(remote("short-latin1.txt")); }, 20000));
    QTest::qWait(50);
    // The short file, with its non-UTF-8 byte near the start, opens on the binary page instead.
    EXPECT_EQ(workspace()->shownPage(), "binaryFilePage");

    // Rename and delete through the dialogs.
    const auto entry = [&](const char *name) {
        return *static_cast<FileTreeModel *>(filesTab()->model())->entry(rowOf(QLatin1String(name)));
    };
    EntryDialog *rename = filesTab()->actions().openRename(filesTab(), id, entry("notes.txt"));
    rename->nameField()->setText("todo.txt");
    // The QPointer turns null when the dialog is deleted, which marks the rename as done.
    QPointer<EntryDialog> renaming(rename);
    rename->confirmButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !renaming; }, 20000));
    EXPECT_TRUE(fs::exists(home / "todo.txt"));
    EXPECT_FALSE(fs::exists(home / "notes.txt"));
    // The listing catches up after the rename on disk.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf("todo.txt") >= 0; }, 20000));

    EntryDialog *remove = filesTab()->actions().openDelete(filesTab(), id, entry("old-dir"));
    QPointer<EntryDialog> removing(remove);
    // Confirms the delete for old-dir, which the login user owns.
    remove->confirmButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !removing; }, 20000));
    EXPECT_FALSE(fs::exists(home / "old-dir"));

    // Signing out with unsaved edits asks first; staying keeps everything, discarding closes every tab.
    filesTab()->activateRow(rowOf("todo.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return openedAndLoaded(remote("todo.txt")); }, 20000));
    QTest::qWait(50);
    workspace()->startEditing();
    workspace()->editor()->append("unsaved\n");
    asked.clear();
    // The first answer is Cancel, so the sign-out is called off.
    answerNextMessageBox(t("cancel"), &asked);
    // The unsaved edit makes logout ask first, and the question names the file.
    services->account().logout();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().contains("todo.txt"));
    // After Cancel the user is still signed in and the tabs are still open.
    EXPECT_TRUE(services->account().state().isAuthenticated);
    EXPECT_FALSE(files().state().openTabs.isEmpty());
    // The second answer discards the edits, so the sign-out goes through and every tab closes.
    answerNextMessageBox(t("fileDiscardChanges"), &asked);
    services->account().logout();
    EXPECT_FALSE(services->account().state().isAuthenticated);
    EXPECT_TRUE(files().state().openTabs.isEmpty());
    // The file still holds the earlier save, and the discarded line never reached it.
    EXPECT_EQ(readLocal(home / "todo.txt"), "first line\nsecond line\n") << "discarded, not saved";
}
