// A person's first hosts, on the real workbench against the real brivane-server and a real sshd: add a host
// in the editor, test and save it, connect it from the list, edit it, import an ~/.ssh/config whose host
// sits behind a jump host and connect through it, and delete one after confirming.
#include "ClientBuild.h"
#include "editor/ConnectionEditorDialog.h"
#include "editor/EditorAdvancedPage.h"
#include "editor/EditorAuthPage.h"
#include "editor/EditorBasicPage.h"
#include "KeychainHost.h"
#include "ServiceSuite.h"
#include "i18n/LanguageStore.h"
#include "inventory/HostInventoryView.h"
#include "inventory/HostListView.h"
#include "inventory/HostRowActions.h"
#include "inventory/InventoryToolbar.h"
#include "panel/RemoteFilePanel.h"
#include "root/ApplicationRoot.h"
#include "root/ClientServices.h"
#include "root/WorkspaceSlots.h"
#include "session/AccountStore.h"
#include "sshd/TestSshd.h"
#include "sshimport/SshConfigImportDialog.h"
#include "store/ConnectionStore.h"
#include "support/Screenshot.h"
#include "support/ServerProcess.h"
#include "support/ServiceClients.h"
#include "theme/ThemeStore.h"
#include "workbench/Workbench.h"
#include "workbench/state/WorkbenchLayout.h"
#include "inventory/InventoryButton.h"
#include <QPushButton>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;
using brivane::server::testing::ServerProcess;
using brivane::server::testing::TempDir;
using brivane::test::TestSshd;

namespace {

using Host = test::KeychainHost;

// Scans every top-level window and returns the first visible one that is a T with the given object
// name. A dialog that is hidden but still exists reads as absent, and the waits for editor() to
// become null rely on that.
template<typename T> T *topLevel(const QString &objectName)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<T *>(widget); found && found->isVisible() && found->objectName() == objectName)
            return found;
    }
    // Null when nothing matches yet, so callers poll this inside QTest::qWaitFor rather than
    // calling it once.
    return nullptr;
}

// A button as a screen reader finds it: by its accessible name, else by its text.
QAbstractButton *button(QWidget *root, const QString &name)
{
    // findChildren searches every descendant, not only direct children. Invisible buttons are
    // skipped so that a button on a page not shown is never picked, and when several visible
    // buttons share a name the first in findChildren order wins.
    for (QAbstractButton *candidate : root->findChildren<QAbstractButton *>()) {
        if (candidate->isVisible() && (candidate->accessibleName() == name || candidate->text() == name))
            return candidate;
    }
    return nullptr;
}

// Focuses the field and selects its contents first, so the typed keys replace what is there
// instead of adding to it; the edit step depends on this to turn "web" into "web renamed".
void typeInto(QLineEdit *field, const QString &text)
{
    field->setFocus();
    field->selectAll();
    // keyClicks sends real key events one character at a time, so the field's own input handling
    // reacts as it would to a person typing.
    QTest::keyClicks(field, text);
}

// Each test gets a fresh ClientServices and window of its own, over the server, token and sshd
// that the suite starts once and shares.
class HostsWorkbench : public test::ServiceSuite
{
protected:
    // Runs once for the whole suite; SetUp checks serviceReady() before it uses anything that
    // startService provides.
    static void SetUpTestSuite() { startService("hosts@example.com"); }
    void SetUp() override
    {
        // When the suite's service did not come up, services and root stay unset.
        if (!serviceReady())
            return;
        // A static on ConnectionStore, called before this test builds its ClientServices.
        ConnectionStore::forgetLiveLinkResetForTesting();
        const BuildSettings build = test::clientBuildFor(*s_server);
        // The client talks to the keychain through host.bridge and keeps its data in this
        // fixture's own temporary directory, so connections saved by one test never appear in
        // another.
        services = std::make_unique<ClientServices>(&host.bridge, QString::fromStdString(data.path().string()), build);
        const WorkbenchSlots views = workspaceSlots();
        // The root builds the workbench through this factory. views is captured by value because
        // the lambda is stored and runs after SetUp's locals are gone.
        root = std::make_unique<ApplicationRoot>(*services, [views](ClientServices &s) { return new Workbench(s, views); });
        root->resize(1280, 800);
        root->show();
        // Signs in with the suite's server token. The inventory appears only after sign-in, which
        // is why the next line waits up to 5 s for it.
        services->account().applyServerToken(s_token, UserProfile {{{"email", "hosts@example.com"}}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return inventory() != nullptr; }, 5000));
    }

    void TearDown() override
    {
        // root goes first because it was built on a reference to *services and must not outlive
        // it.
        root.reset();
        services.reset();
    }

    Workbench *workbench() const { return root->findChild<Workbench *>(); }
    HostInventoryView *inventory() const
    {
        // Null until the workbench exists and its remote panel is a RemoteFilePanel, so polls can
        // call this before the UI is built.
        auto *panel = workbench() ? qobject_cast<RemoteFilePanel *>(workbench()->remoteFilePanel()) : nullptr;
        return panel ? panel->inventory() : nullptr;
    }
    ConnectionStore &store() const { return services->connections(); }
    QString t(const char *key) const { return services->language().t(QLatin1String(key)); }
    // Linear search by display name that returns a copy of the first match. Every call reads the
    // store afresh, which is what lets it be polled while connections change.
    std::optional<ConnectionRecord> named(const QString &name) const
    {
        for (const ConnectionRecord &record : store().connections())
            if (record.name == name)
                return record;
        return std::nullopt;
    }
    bool waitForStatus(const QString &name, ConnectionStatus status) const
    {
        // Polls for up to 20 s; a name that is missing counts as not yet in the status.
        return QTest::qWaitFor([&] { return named(name) && named(name)->status == status; }, 20000);
    }
    void shoot(QWidget *widget, const QString &name) const
    {
        // Takes one shot per theme, dark and then light, and leaves the light theme active
        // afterwards. processEvents lets the theme change repaint before each capture.
        for (const char *theme : {"dark", "light"}) {
            services->themes().setTheme(QLatin1String(theme));
            QCoreApplication::processEvents();
            test::saveScreenshot(widget, name + QLatin1Char('-') + QLatin1String(theme));
        }
    }
    ConnectionEditorDialog *editor() const
    {
        return topLevel<ConnectionEditorDialog>(ConnectionEditorDialog::OBJECT_NAME);
    }

    // Declared before services, so data and host are destroyed after it; services holds a pointer
    // to host.bridge.
    TempDir data;
    Host host;
    std::unique_ptr<ClientServices> services;
    std::unique_ptr<ApplicationRoot> root;
};

} // namespace

TEST_F(HostsWorkbench, AddTestSaveConnectEditImportThroughAJumpHostAndDelete)
{
    // The sshd's login user and port are typed into the editor and also written into the imported
    // ssh config later.
    const QString user = QString::fromStdString(s_sshd->username());
    const QString port = QString::number(s_sshd->port());

    // Add: the editor opens from the panel's add button.
    QTest::mouseClick(inventory()->toolbar()->addButton(), Qt::LeftButton);
    // The editor opens as its own top-level window, so it is found through topLevel and not as a
    // child of the workbench.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor() != nullptr; }, 3000));
    ConnectionEditorDialog *dialog = editor();
    typeInto(dialog->basicPage()->nameInput(), QStringLiteral("web"));
    typeInto(dialog->basicPage()->hostInput(), QStringLiteral("127.0.0.1"));
    typeInto(dialog->basicPage()->portInput(), port);
    // Moves to the second tab before typing into the auth page, the way a person would reach those
    // fields.
    dialog->tabBar()->setCurrentIndex(1);
    typeInto(dialog->authPage()->usernameInput(), user);
    typeInto(dialog->authPage()->passwordInput(), QString::fromStdString(s_sshd->password()));
    QTest::mouseClick(dialog->testButton(), Qt::LeftButton);
    // The test has finished when the dialog is no longer busy and its banner shows; it may take up
    // to 20 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->busy() && dialog->banner()->isVisible(); }, 20000));
    // Uses startsWith because only the translated success text has to lead the banner. On failure
    // the whole banner is printed.
    EXPECT_TRUE(dialog->banner()->text().startsWith(t("connectionTestSuccess"))) << dialog->banner()->text().toStdString();
    // Loops over tab indices 0, 1 and 2, and each one is shot in two themes. That gives six
    // images, from hosts-editor-tab0-dark to hosts-editor-tab2-light.
    for (int tab = 0; tab < 3; ++tab) {
        dialog->tabBar()->setCurrentIndex(tab);
        shoot(dialog, QStringLiteral("hosts-editor-tab%1").arg(tab));
    }
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // editor() becomes null once the dialog is no longer visible.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor() == nullptr; }, 5000)) << "closes after saving";
    ASSERT_TRUE(named(QStringLiteral("web")));
    // The id is kept because the name changes in the edit step. It is also the value that the
    // imported "inner" must point to as its jump connection.
    const QString web = named(QStringLiteral("web"))->id;

    // Connect from the list: a click on the row.
    HostListView *list = inventory()->list();
    // Lets the list lay out the newly saved row, so rowRect returns a real rectangle.
    QCoreApplication::processEvents();
    const QRect row = list->rowRect(web);
    ASSERT_FALSE(row.isEmpty());
    // Clicks 60 px in from the row's left edge and 16 px down from its top, inside the row, in the
    // list's viewport coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 60, row.top() + 16));
    // On failure this prints the store's error, or an empty string if there is none.
    ASSERT_TRUE(waitForStatus(QStringLiteral("web"), ConnectionStatus::CONNECTED)) << store().state().error.value_or("").toStdString();
    // Connecting from the list also shows the terminal in the workbench layout.
    EXPECT_TRUE(workbench()->layout().state().terminalShown);

    // Edit: the start-up command typed here belongs to this host only.
    inventory()->run(web, HostAction::EditConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor() != nullptr; }, 3000));
    dialog = editor();
    EXPECT_EQ(dialog->basicPage()->nameInput()->text(), QStringLiteral("web"));
    // typeInto selects the old name first, so the field ends up holding exactly "web renamed".
    typeInto(dialog->basicPage()->nameInput(), QStringLiteral("web renamed"));
    // The third tab holds the advanced page with the start-up command field.
    dialog->tabBar()->setCurrentIndex(2);
    typeInto(dialog->advancedPage()->startupCommandInput(), QStringLiteral("true"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor() == nullptr; }, 5000));
    ASSERT_TRUE(named(QStringLiteral("web renamed")));
    // Checked on the stored record under its new name, which shows that the rename and the command
    // were saved together.
    EXPECT_EQ(named(QStringLiteral("web renamed"))->startupCommand, QStringLiteral("true"));

    // Import ~/.ssh/config: "inner" is reached through "bastion", whose key has a passphrase.
    TempDir home;
    const QString sshDir = QString::fromStdString(home.path().string()) + QStringLiteral("/.ssh");
    QDir().mkpath(sshDir);
    const std::string passphrase = "bastion passphrase";
    // ASSERT_TRUE inside this lambda returns from the lambda only; the test body carries on after
    // it.
    const auto write = [](const QString &path, const std::string &text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), qint64(text.size()));
    };
    // The bastion key is encrypted with the passphrase, while id_inner is written unencrypted.
    write(sshDir + QStringLiteral("/id_bastion"), s_sshd->addProtectedKey(passphrase));
    write(sshDir + QStringLiteral("/id_inner"), s_sshd->privateKeyText());
    write(sshDir + QStringLiteral("/config"),
          QStringLiteral("Host *\n  User %1\n  Port %2\n\n"
                         "Host bastion\n  HostName 127.0.0.1\n  IdentityFile ~/.ssh/id_bastion\n\n"
                         "Host inner\n  HostName localhost\n  IdentityFile ~/.ssh/id_inner\n  ProxyJump bastion\n")
              .arg(user, port)
              .toStdString());
    // The ssh config import dialog opens from the toolbar's own button.
    QTest::mouseClick(inventory()->toolbar()->sshConfigButton(), Qt::LeftButton);
    SshConfigImportDialog *import = nullptr;
    // The lambda assigns the dialog to import as soon as it appears, so the pointer can be used
    // after the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (import = topLevel<SshConfigImportDialog>(SshConfigImportDialog::OBJECT_NAME)); }, 3000));
    import->setHome(QString::fromStdString(home.path().string()), user);
    import->reloadPreview();
    // Lets the preview built by reloadPreview reach its labels before the screenshot and the label
    // search.
    QCoreApplication::processEvents();
    shoot(import, QStringLiteral("hosts-ssh-import-preview"));
    // The preview names the connection the import will go through: the existing one at that address.
    const auto previewSays = [import](const QString &text) {
        for (const QLabel *label : import->findChildren<QLabel *>())
            if (label->text().contains(text))
                return true;
        return false;
    };
    // The expected text is the translation of sshImportVia with "web renamed" filled in as its
    // name parameter.
    EXPECT_TRUE(previewSays(services->language().t(QStringLiteral("sshImportVia"),
                                                  {{QStringLiteral("name"), QStringLiteral("web renamed")}})));
    QAbstractButton *start = button(import, t("sshImportStart"));
    ASSERT_NE(start, nullptr);
    QTest::mouseClick(start, Qt::LeftButton);
    // The Continue button appears only at the step that asks for the key's passphrase.
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(import, t("sshImportContinue")) != nullptr; }, 5000))
        << "the encrypted key asks for its passphrase";
    QLineEdit *phrase = nullptr;
    // Picks the visible field in password echo mode; if there are several, the last one found is
    // used.
    for (QLineEdit *field : import->findChildren<QLineEdit *>())
        if (field->isVisible() && field->echoMode() == QLineEdit::Password)
            phrase = field;
    ASSERT_NE(phrase, nullptr);
    typeInto(phrase, QString::fromStdString(passphrase));
    QTest::mouseClick(button(import, t("sshImportContinue")), Qt::LeftButton);
    // The report is set once the import has finished, which may take up to 20 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return import->report().has_value(); }, 20000));
    shoot(import, QStringLiteral("hosts-ssh-import-summary"));
    // Only after Done are both imported hosts expected in the store.
    QTest::mouseClick(button(import, t("sshImportDone")), Qt::LeftButton);
    ASSERT_TRUE(named(QStringLiteral("bastion")) && named(QStringLiteral("inner")));
    // The jump host's address and user are those of "web renamed": the existing connection is reused.
    EXPECT_EQ(named(QStringLiteral("inner"))->jumpConnectionId, web);
    // choose on its own brings bastion to CONNECTED, and that works only if the imported encrypted
    // key can still be used.
    inventory()->choose(named(QStringLiteral("bastion"))->id);
    ASSERT_TRUE(waitForStatus(QStringLiteral("bastion"), ConnectionStatus::CONNECTED))
        << "the key's passphrase was kept with it: " << store().state().error.value_or("").toStdString();

    // inner is reached through its jump connection, so this connection runs through the sshd
    // twice.
    inventory()->choose(named(QStringLiteral("inner"))->id);
    ASSERT_TRUE(waitForStatus(QStringLiteral("inner"), ConnectionStatus::CONNECTED)) << store().state().error.value_or("").toStdString();
    // The workbench window is shot with both hosts connected.
    shoot(workbench()->window(), QStringLiteral("hosts-workbench"));

    // Delete, after a confirmation that can be declined.
    const QString inner = named(QStringLiteral("inner"))->id;
    // Schedules a 50 ms timer before run opens the confirmation, so the click lands while the
    // modal box is showing. The check made right after run relies on the box having been answered
    // by then.
    const auto answerConfirmation = [this](bool remove) {
        QTimer::singleShot(50, [this, remove] {
            // The box is looked for as the active modal widget. ASSERT_NE here only returns from
            // the timer's lambda.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            QTest::mouseClick(button(box, remove ? t("delete") : t("cancel")), Qt::LeftButton);
        });
    };
    // Arms the Cancel answer before the first delete attempt.
    answerConfirmation(false);
    inventory()->run(inner, HostAction::Delete);
    // Checked right after the declined run: inner is still in the store.
    EXPECT_TRUE(named(QStringLiteral("inner"))) << "declined: kept";
    // Arms a second answer, this time Delete, before the second attempt.
    answerConfirmation(true);
    inventory()->run(inner, HostAction::Delete);
    // The removal may land after run returns, so this polls for up to 10 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !named(QStringLiteral("inner")); }, 10000));
    // No error was left in the store by the delete.
    EXPECT_EQ(store().state().error, std::nullopt);
}
