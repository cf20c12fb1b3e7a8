// The workbench as the application builds it: the remote file panel in the sidebar, loading the list
// at sign-in, following the activity tab, and handing chosen connections and editor requests to the
// workbench.
#include "editor/ConnectionEditorDialog.h"
#include "root/WorkspaceSlots.h"
#include "settings/DialogGrip.h"
#include "settings/SecurityPage.h"
#include "settings/SettingsDialog.h"

#include "bridge/HostBridge.h"
#include "inventory/HostInventoryView.h"
#include "inventory/HostListModel.h"
#include "inventory/HostListView.h"
#include "inventory/InventoryButton.h"
#include "inventory/InventoryToolbar.h"
#include "panel/PanelHeader.h"
#include "panel/RemoteFilePanel.h"
#include "root/ApplicationRoot.h"
#include "root/ClientServices.h"
#include "session/AccountStore.h"
#include "store/ConnectionStore.h"
#include "support/FakeService.h"
#include "support/MemoryKeyringStore.h"
#include "vault/SessionTokenStore.h"
#include "widgets/IconButton.h"
#include "workbench/Workbench.h"
#include "workbench/activity/ActivityBar.h"
#include "workbench/state/WorkbenchLayout.h"
#include "support/client/DevelopmentBuild.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;

namespace {

// Two connection records for the list reply. Record "b" carries status 2, which the first test
// treats as a host already connecting: clicking it must not POST to the connect endpoint.
const QByteArray kConnections = R"({"code":"0000","data":[
  {"connectionId":"a","connectionName":"web-prod","host":"10.0.0.5","port":22,"username":"deploy","authType":1,"status":0},
  {"connectionId":"b","connectionName":"db-replica","host":"10.0.0.6","port":22,"username":"root","authType":1,"status":2}]})";

// Fixture that builds the client over a scripted local service, puts up an application root whose
// workbench takes its views from workspaceSlots, and signs in so the sidebar panel starts loading.
// Members are built in declaration order and destroyed in reverse. So tokens is built after
// keyring, and root is destroyed before the services it holds by reference.
struct WorkspaceFixture : ::testing::Test
{
    test::FakeService service;
    QTemporaryDir data;
    std::shared_ptr<test::MemoryKeyringStore> keyring = std::make_shared<test::MemoryKeyringStore>();
    // Built over the keyring declared just above, which is why keyring must come first.
    host::SessionTokenStore tokens {{keyring}};
    host::HostBridge bridge;
    std::unique_ptr<ClientServices> services;
    // Declared after services so it is torn down first; ApplicationRoot is given *services by
    // reference.
    std::unique_ptr<ApplicationRoot> root;
    // Ids handed to the editConnection seam, in call order; the first test expects exactly {"a"}.
    QList<QString> edited;
    // Counts onSecurityEntered calls. It must reach 1 when settings open at the security section
    // and stay 1 when they reopen at General.
    int securityEntries = 0;

    WorkspaceFixture()
    {
        ConnectionStore::forgetLiveLinkResetForTesting();
        // Scripted replies for the profile, the connection list and connect. They must exist
        // before sign-in triggers the list load.
        service.on(
            "GET", "/api/v1/auth/me",
            {200, R"({"code":"0000","data":{"id":"u1","email":"ada@example.org","displayName":"Ada"}})"});
        service.on("GET", "/api/v1/ssh/connection_list", {200, kConnections});
        service.on("POST", "/api/v1/ssh/connect", {200, R"({"code":"0000"})"});
        // The token commands are registered on the bridge before ClientServices is built over that
        // bridge.
        host::registerSessionTokenCommands(bridge, tokens);

        services = std::make_unique<ClientServices>(&bridge, data.path(),
                                                    test::developmentBuild(service.baseUrl(), service.baseUrl()));
        WorkspaceSlots parts;
        // Records the record's id instead of opening any editor, so the test can see that editing
        // went through this seam.
        parts.editConnection = [this](const SlotContext &, QWidget *, const ConnectionRecord &record) {
            edited << record.id;
        };
        // The vault block's widget is a QLabel named "vaultBlock". The second test finds it by
        // that object name inside the security page.
        parts.settingsVault = [this](const SlotContext &) {
            SettingsVaultBlock block;
            block.make = [](QWidget *parent) {
                auto *vault = new QLabel(QStringLiteral("vault"), parent);
                vault->setObjectName(QStringLiteral("vaultBlock"));
                return vault;
            };
            block.onSecurityEntered = [this] { ++securityEntries; };
            return block;
        };
        // Computed once and captured by value, so every workbench the root's factory creates gets
        // the same slots.
        const WorkbenchSlots views = workspaceSlots(parts);
        root = std::make_unique<ApplicationRoot>(
            *services, [views](ClientServices &s) { return new Workbench(s, views); });
        // A fixed, shown window gives the host list real geometry for rowRect and the simulated
        // clicks.
        root->resize(1280, 760);
        root->show();
        // Applying a server token signs in. processEvents then lets the root put up the workbench,
        // whose panel starts loading the list.
        services->account().applyServerToken(
            QStringLiteral("tok"), UserProfile {{{"email", "ada@example.org"}, {"displayName", "Ada"}}});
        QCoreApplication::processEvents();
    }

    // Looked up under the root each time rather than stored, since the root creates the workbench;
    // it is null when none exists.
    Workbench *workbench() const { return root->findChild<Workbench *>(); }
    // qobject_cast gives null when the sidebar widget is not a RemoteFilePanel, which the tests
    // assert against.
    RemoteFilePanel *panel() const { return qobject_cast<RemoteFilePanel *>(workbench()->remoteFilePanel()); }
};

} // namespace

TEST_F(WorkspaceFixture, ThePanelLoadsAtSignInAndHandsChoicesToTheWorkbench)
{
    ASSERT_NE(workbench(), nullptr);
    ASSERT_NE(panel(), nullptr);
    // Up to 5 s for both records to reach the connection store.
    ASSERT_TRUE(QTest::qWaitFor([&] { return services->connections().connections().size() == 2; }, 5000))
        << "the panel loads the list when it comes on screen";

    HostInventoryView *inventory = panel()->inventory();
    HostListView *list = inventory->list();
    QCoreApplication::processEvents();
    const QRect row = list->rowRect(QStringLiteral("b"));
    ASSERT_FALSE(row.isEmpty());
    // Clicks 60 px in from the left edge of row "b" and 16 px down from its top, inside the row
    // rather than on its border.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 60, row.top() + 16));
    EXPECT_EQ(services->connections().state().currentConnectionId, QStringLiteral("b"));
    // Choosing a host also shows the terminal in the workbench layout.
    EXPECT_TRUE(workbench()->layout().state().terminalShown);
    EXPECT_EQ(service.hits("POST", "/api/v1/ssh/connect"), 0) << "a connecting host is not asked again";

    // Adding opens the workbench's editor; editing goes through the seam with the record.
    QTest::mouseClick(inventory->toolbar()->addButton(), Qt::LeftButton);
    EXPECT_TRUE(workbench()->layout().state().connectionEditorOpen);
    EXPECT_NE(qobject_cast<ConnectionEditorDialog *>(workbench()->connectionEditor()), nullptr);
    // Closes the editor opened by the add button before the edit action runs.
    workbench()->layout().closeConnectionEditor();
    // Runs the edit action directly on the inventory for record "a"; it reaches the editConnection
    // seam with that record.
    inventory->run(QStringLiteral("a"), HostAction::EditConnection);
    EXPECT_EQ(edited, QList<QString> {QStringLiteral("a")});

    // The panel follows the activity bar.
    QTest::mouseClick(workbench()->activityBar()->tabButton(ActivityTab::Sftp), Qt::LeftButton);
    EXPECT_EQ(panel()->activeTab(), PanelTab::Sftp);
    // The header's kicker text follows the tab; for Sftp it reads "TRANSFER".
    EXPECT_EQ(panel()->header()->kicker()->text(), QStringLiteral("TRANSFER"));
    QTest::mouseClick(workbench()->activityBar()->tabButton(ActivityTab::Servers), Qt::LeftButton);
    // Returning to the Servers tab shows the inventory page again.
    EXPECT_EQ(panel()->shownPage(), inventory);
}

TEST_F(WorkspaceFixture, SettingsOpenAtTheWorkbenchsSectionWithTheVaultBlockAndKeepTheirSize)
{
    // The audit-log reply is registered before settings open, because opening at security leads to
    // exactly one GET of recent logs.
    service.on("GET", "/api/v1/audit_logs/recent", {200, R"({"code":"0000","data":[]})"});
    workbench()->layout().openSettings(QStringLiteral("security"));
    auto *dialog = qobject_cast<SettingsDialog *>(workbench()->settingsDialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->section(), SettingsSection::Security);
    EXPECT_EQ(dialog->securityPage()->vaultBlock()->objectName(), QStringLiteral("vaultBlock"));
    EXPECT_EQ(securityEntries, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.hits("GET", "/api/v1/audit_logs/recent") == 1; }, 5000));

    // Closing from the dialog closes it in the layout; the next opening is a new dialog with the old size.
    DialogGrip *grip = dialog->grip();
    // Press at local (5, 5) on the grip, with start as the matching global point, then move by 40
    // × 20. The expected 1000 × 660 is the dialog's size after that drag.
    const QPoint start = grip->mapToGlobal(QPoint(5, 5));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(start), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(grip, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(45, 25), QPointF(start + QPoint(40, 20)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grip, &move);
    EXPECT_EQ(dialog->size(), QSize(1000, 660));
    // Rejecting the dialog must also clear settingsOpen in the layout.
    dialog->reject();
    EXPECT_FALSE(workbench()->layout().state().settingsOpen);
    // Opening with no section gives a new dialog at General, yet with the dragged size.
    // securityEntries stays 1 because security was not entered again.
    workbench()->layout().openSettings();
    auto *again = qobject_cast<SettingsDialog *>(workbench()->settingsDialog());
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, dialog);
    EXPECT_EQ(again->section(), SettingsSection::General);
    EXPECT_EQ(again->size(), QSize(1000, 660));
    EXPECT_EQ(securityEntries, 1);
}
