// The host inventory on real widgets against a fake service: choosing rows, the action bar and context
// menu, group editing, delete with its confirmation, import and export through stand-in dialogs, the
// body's states, and what screen readers get.
#include "inventory/HostInventoryView.h"

#include "InventoryHarness.h"
#include "inventory/GroupEditor.h"
#include "inventory/HostListModel.h"
#include "inventory/HostListView.h"
#include "inventory/InventoryButton.h"
#include "inventory/InventoryToolbar.h"
#include "inventory/NoticeLine.h"
#include "widgets/WrappingText.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;
using test::Host;

// googletest finds this through argument-dependent lookup on QString, so failed expectations print
// QString values as quoted UTF-8 text.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Long enough to be wider than the 300-pixel panel; the notice-wrapping check relies on this.
const QString kLongFingerprint = QStringLiteral("SHA256:rBRqmTLl5XgUn3fnc6ClZmkhrZjlIdIr6glHj0Qbk2gs");

// Records every callback the view makes. googletest builds a fresh fixture for each test, so every
// counter and list starts empty.
struct InventoryViewFixture : ::testing::Test
{
    test::InventoryHarness harness;
    std::unique_ptr<HostInventoryView> view;
    int chosen = 0;
    // One entry per openEditor call. nullopt means a new connection rather than an existing one.
    QList<std::optional<ConnectionRecord>> editorsOpened;
    int sshConfigImports = 0;
    // The stand-in dialogs' answers and what they were asked.
    std::optional<QString> importPath;
    std::optional<QString> exportPath;
    // Returned by confirmDelete. While false, a delete is cancelled.
    bool confirmAnswer = false;
    int importChoosers = 0;
    QStringList suggestedNames;
    QStringList deleteQuestions;
    QStringList alerts;

    // Loads the hosts before the view is built from the harness context. It then installs the
    // actions and dialogs and only afterwards shows the view, so every click in a test reaches the
    // recording lambdas above.
    void start(const QList<Host> &hosts = test::variedHosts())
    {
        harness.load(hosts);
        view = std::make_unique<HostInventoryView>(harness.context());
        HostInventoryView::Actions actions;
        actions.connectionChosen = [this] { ++chosen; };
        actions.openEditor = [this](const std::optional<ConnectionRecord> &record) {
            editorsOpened << record;
        };
        actions.openSshConfigImport = [this] { ++sshConfigImports; };
        view->setActions(actions);
        InventoryDialogs dialogs;
        dialogs.chooseImportFile = [this](QWidget *) {
            ++importChoosers;
            return importPath;
        };
        dialogs.chooseExportFile = [this](QWidget *, const QString &name) {
            suggestedNames << name;
            return exportPath;
        };
        dialogs.confirmDelete = [this](QWidget *, const QString &name) {
            deleteQuestions << name;
            return confirmAnswer;
        };
        dialogs.alert = [this](QWidget *, const QString &text) { alerts << text; };
        view->setDialogs(dialogs);
        // The narrow width matters: the notice-line check expects the fingerprint to wrap at this
        // size.
        view->resize(300, 700);
        view->show();
        // Waits until the window is exposed, so row rectangles and mouse positions refer to
        // laid-out geometry.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }

    HostListView *list() const { return view->list(); }
    HostListModel &model() const { return view->model(); }
    QStringList listedIds() const
    {
        QStringList ids;
        for (const ConnectionRecord &connection : model().connections())
            ids << connection.id;
        return ids;
    }
    QPoint rowCentre(const QString &id) const { return list()->rowRect(id).center(); }

    // The processEvents call lets queued reactions to the click run before the test checks the
    // store.
    void clickRow(const QString &id)
    {
        // On the name, away from the action bar.
        const QRect row = list()->rowRect(id);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 60, row.top() + 16));
        QCoreApplication::processEvents();
    }
    // Moving the pointer onto a row makes the action bar follow it. Several tests hover first so
    // that barButton refers to that row.
    void hover(const QString &id)
    {
        QTest::mouseMove(list()->viewport(), rowCentre(id));
        QCoreApplication::processEvents();
    }
    InventoryButton *barButton(HostAction action) const { return list()->actionBar()->button(action); }
    // Dereferences the looked-up connection without checking it, so it is only called for ids
    // still in the store.
    ConnectionStatus statusOf(const QString &id) const { return harness.store->connection(id)->status; }
};

} // namespace

TEST_F(InventoryViewFixture, ClickingARowChoosesItAndConnectsOnlyWhenNotLive)
{
    start();
    struct Case
    {
        const char *id;
        bool connects;
    };
    // FAILED and DISCONNECTED ask for a connection again; CONNECTING and CONNECTED do not.
    const Case cases[] = {{"stage", true}, {"bastion", false}, {"web", false}, {"lab", true}};
    for (const Case &c : cases) {
        const QString id = QLatin1String(c.id);
        // Counting relative to the previous value gives each case exactly one more
        // connectionChosen call.
        const int before = chosen;
        clickRow(id);
        EXPECT_EQ(harness.store->state().currentConnectionId, id) << c.id;
        EXPECT_EQ(chosen, before + 1) << c.id;
        EXPECT_TRUE(model().isCurrent(model().rowOf(id))) << c.id;
        // Connect requests go out asynchronously, so a reconnect is waited for. Live rows are
        // checked right away for zero requests.
        if (c.connects)
            EXPECT_TRUE(test::waitUntil([&] { return harness.requests("/api/v1/ssh/connect", id) == 1; }))
                << c.id;
        else
            EXPECT_EQ(harness.requests("/api/v1/ssh/connect", id), 0) << c.id;
    }
    // With the harness answering, the reconnected "stage" row ends up CONNECTED.
    EXPECT_TRUE(
        test::waitUntil([&] { return statusOf(QStringLiteral("stage")) == ConnectionStatus::CONNECTED; }));

    // The keyboard chooses the current row with Enter.
    list()->setFocus();
    // setCurrentIndex moves the keyboard's current row without any click, so Enter alone must make
    // the choice.
    list()->setCurrentIndex(model().index(model().rowOf(QStringLiteral("ci"))));
    QTest::keyClick(list(), Qt::Key_Return);
    EXPECT_EQ(harness.store->state().currentConnectionId, QStringLiteral("ci"));
}

TEST_F(InventoryViewFixture, ActionBarFollowsThePointerAndTheKeyboardAndActsOnItsRow)
{
    start();
    hover(QStringLiteral("db"));
    HostRowActions *bar = list()->actionBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->connectionId(), QStringLiteral("db"));
    // The bar's rectangle lies wholly inside the row's rectangle.
    EXPECT_TRUE(list()->rowRect(QStringLiteral("db")).contains(bar->geometry())) << "the bar sits on its row";

    // Every button has a title that names its action for this connection.
    const std::pair<HostAction, const char *> titles[] = {
        {HostAction::ToggleConnection, "Disconnect"}, {HostAction::ToggleDetails, "Show details"},
        {HostAction::EditGroup, "Edit group"},        {HostAction::EditConnection, "Edit connection"},
        {HostAction::Delete, "Delete connection"},
    };
    for (const auto &[action, title] : titles) {
        EXPECT_EQ(barButton(action)->accessibleName(), QLatin1String(title));
        EXPECT_EQ(barButton(action)->toolTip(), QLatin1String(title));
        // The description is the connection's name ("db-replica"), not its id ("db").
        EXPECT_EQ(barButton(action)->accessibleDescription(), QStringLiteral("db-replica"));
    }

    // Details: the endpoint line becomes user@host:port, and the row's name says so too.
    QTest::mouseClick(barButton(HostAction::ToggleDetails), Qt::LeftButton);
    EXPECT_TRUE(model().detailsShown(QStringLiteral("db")));
    EXPECT_EQ(barButton(HostAction::ToggleDetails)->accessibleName(), QStringLiteral("Hide details"));
    EXPECT_TRUE(model()
                    .index(model().rowOf(QStringLiteral("db")))
                    .data(Qt::AccessibleTextRole)
                    .toString()
                    .contains(QStringLiteral("postgres@10.0.0.6:5432")));

    // Disconnect from the bar; the store is asked, the chosen action is not run.
    QTest::mouseClick(barButton(HostAction::ToggleConnection), Qt::LeftButton);
    EXPECT_TRUE(
        test::waitUntil([&] { return statusOf(QStringLiteral("db")) == ConnectionStatus::DISCONNECTED; }));
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(barButton(HostAction::ToggleConnection)->accessibleName(), QStringLiteral("Connect"));

    QTest::mouseClick(barButton(HostAction::EditConnection), Qt::LeftButton);
    ASSERT_EQ(editorsOpened.size(), 1);
    EXPECT_EQ(editorsOpened.first()->id, QStringLiteral("db"));

    // Away from the list, the bar goes to the keyboard's current row, if there is one.
    QTest::mouseMove(view.get(), QPoint(5, view->height() - 5));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(list()->viewport(), &leave);
    list()->setFocus();
    list()->setCurrentIndex(model().index(model().rowOf(QStringLiteral("mon"))));
    EXPECT_EQ(bar->connectionId(), QStringLiteral("mon"));
    EXPECT_TRUE(bar->isVisible());

    // The Menu key opens the same actions as a menu.
    QTest::keyClick(list(), Qt::Key_Menu);
    auto *menu = view->findChild<QMenu *>(QStringLiteral("hostContextMenu"));
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            items << action->text();
    EXPECT_EQ(
        items,
        (QStringList {"Disconnect", "Show details", "Edit group", "Edit connection", "Delete connection"}));
    EXPECT_EQ(menu->accessibleName(), QStringLiteral("monitoring"));
    // Index 3 of actions(), separators included, must be Edit connection for the editor to open on
    // "mon".
    menu->actions().at(3)->trigger();
    EXPECT_EQ(editorsOpened.last()->id, QStringLiteral("mon"));
    menu->close();
}

TEST_F(InventoryViewFixture, EditingAGroupSavesWithEnterCancelsWithEscapeAndTheFilterFollows)
{
    start();
    // With this filter only "lab" is listed, so the later rename can show whether the filter moves
    // with it.
    view->setGroupFilter(QStringLiteral("Home lab"));
    ASSERT_EQ(listedIds(), QStringList {"lab"}) << "the only connection of its group";
    EXPECT_EQ(view->groupFilterBox()->currentText(), QStringLiteral("Home lab"));

    hover(QStringLiteral("lab"));
    QTest::mouseClick(barButton(HostAction::EditGroup), Qt::LeftButton);
    GroupEditor *editor = list()->groupEditor();
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->field()->text(), QStringLiteral("Home lab"));
    // The placeholder shows the default group's label, so an empty field stands for the default
    // group.
    EXPECT_EQ(editor->field()->placeholderText(), QStringLiteral("Default group"));
    EXPECT_TRUE(editor->field()->hasFocus());
    EXPECT_TRUE(list()->rowRect(QStringLiteral("lab")).contains(editor->geometry()));

    // Escape leaves everything as it was.
    QTest::keyClicks(editor->field(), QStringLiteral("xyz"));
    QTest::keyClick(editor->field(), Qt::Key_Escape);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(harness.store->connection(QStringLiteral("lab"))->group, QStringLiteral("Home lab"));

    // Enter saves the trimmed name, and the filter moves with the connection.
    view->run(QStringLiteral("lab"), HostAction::EditGroup);
    editor->field()->setText(QStringLiteral("  Raspberry "));
    QTest::keyClick(editor->field(), Qt::Key_Return);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(harness.store->connection(QStringLiteral("lab"))->group, QStringLiteral("Raspberry"));
    EXPECT_EQ(view->groupFilter(), QStringLiteral("Raspberry"));
    EXPECT_EQ(listedIds(), QStringList {"lab"});
    EXPECT_EQ(view->groupFilterBox()->currentText(), QStringLiteral("Raspberry"));
    // Once no connection is left in "Home lab", it drops out of the filter box.
    EXPECT_EQ(view->groupFilterBox()->findData(QStringLiteral("Home lab")), -1)
        << "the emptied group is gone";

    // The default group is edited from an empty field; an empty save puts it back in the default group.
    view->setGroupFilter(QStringLiteral("All groups"));
    view->run(QStringLiteral("ci"), HostAction::EditGroup);
    EXPECT_EQ(editor->field()->text(), QString()) << "\" Default Group \" is the default group";
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    // Saving an empty field stores the literal "default".
    EXPECT_EQ(harness.store->connection(QStringLiteral("ci"))->group, QStringLiteral("default"));
    EXPECT_EQ(view->groupFilter(), QStringLiteral("__all__"));
}

TEST_F(InventoryViewFixture, DeleteAsksFirstAndShowsTheRowBusyUntilTheStoreIsDone)
{
    start();
    view->run(QStringLiteral("cache"), HostAction::Delete);
    EXPECT_EQ(deleteQuestions, QStringList {"redis-cache-with-a-rather-long-name"});
    // The wait gives any asynchronous request time to show up, so the zero count means nothing was
    // sent.
    QTest::qWait(50);
    EXPECT_EQ(harness.requests("/api/v1/ssh/delete_connection"), 0) << "cancelled: nothing is deleted";
    EXPECT_TRUE(harness.store->connection(QStringLiteral("cache")));
    EXPECT_FALSE(model().busyId());

    confirmAnswer = true;
    hover(QStringLiteral("cache"));
    QTest::mouseClick(barButton(HostAction::Delete), Qt::LeftButton);
    // The row turns busy straight after the click, before the store's delete request finishes, and
    // is cleared once it is done.
    EXPECT_EQ(model().busyId(), QStringLiteral("cache"));
    EXPECT_FALSE(barButton(HostAction::Delete)->isEnabled()) << "a busy row's actions are off";
    EXPECT_TRUE(test::waitUntil([&] { return !harness.store->connection(QStringLiteral("cache")); }));
    EXPECT_TRUE(test::waitUntil([&] { return !model().busyId(); }));
    EXPECT_EQ(harness.requests("/api/v1/ssh/delete_connection", QStringLiteral("cache")), 1);
    EXPECT_FALSE(listedIds().contains(QStringLiteral("cache")));
}

TEST_F(InventoryViewFixture, ImportOpensTheChooserEachTimeAndExportSavesTheStoreText)
{
    start();
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("hosts.json"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // An empty JSON array, so each import reports 0 succeeded and 0 failed.
    out.write("[]");
    out.close();

    importPath = file;
    // Two rounds show that the chooser is asked on every click and no earlier path is reused.
    for (int time = 1; time <= 2; ++time) {
        QTest::mouseClick(view->toolbar()->importButton(), Qt::LeftButton);
        EXPECT_EQ(importChoosers, time);
        ASSERT_TRUE(test::waitUntil([&] { return alerts.size() == time; }));
        EXPECT_TRUE(alerts.last().startsWith(QStringLiteral("Import complete: 0 succeeded, 0 failed.")));
    }
    importPath.reset();
    QTest::mouseClick(view->toolbar()->importButton(), Qt::LeftButton);
    EXPECT_EQ(importChoosers, 3);
    // A short wait so that any late import alert would have arrived.
    QTest::qWait(20);
    EXPECT_EQ(alerts.size(), 2) << "a cancelled chooser imports nothing";

    exportPath = folder.filePath(QStringLiteral("out.json"));
    QTest::mouseClick(view->toolbar()->exportButton(), Qt::LeftButton);
    ASSERT_EQ(suggestedNames.size(), 1);
    // The suggested name carries today's UTC date.
    EXPECT_EQ(suggestedNames.first(),
              QStringLiteral("corvane-connections-%1.json")
                  .arg(QDateTime::currentDateTimeUtc().date().toString(QStringLiteral("yyyy-MM-dd"))));
    QFile saved(*exportPath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QJsonObject written = QJsonDocument::fromJson(saved.readAll()).object();
    const QJsonObject expected =
        QJsonDocument::fromJson(harness.store->exportConnections().toUtf8()).object();
    // The export holds every loaded connection, and its list equals the store's own export text.
    EXPECT_EQ(written.value(QStringLiteral("connections")).toArray().size(), 8);
    EXPECT_EQ(written.value(QStringLiteral("connections")), expected.value(QStringLiteral("connections")));
    // Half past midnight at UTC+2 is still the previous evening in UTC, so the name carries the
    // previous day's date.
    EXPECT_EQ(
        HostInventoryView::exportFileName(QDateTime(QDate(2026, 1, 1), QTime(0, 30), QTimeZone(3600 * 2))),
        QStringLiteral("corvane-connections-2025-12-31.json"))
        << "the date is the UTC one";

    // The other header buttons hand over to whoever built the view.
    QTest::mouseClick(view->toolbar()->addButton(), Qt::LeftButton);
    ASSERT_EQ(editorsOpened.size(), 1);
    // The add button opens the editor with nullopt, meaning a new connection.
    EXPECT_FALSE(editorsOpened.first()) << "a new connection";
    QTest::mouseClick(view->toolbar()->sshConfigButton(), Qt::LeftButton);
    EXPECT_EQ(sshConfigImports, 1);
}

TEST_F(InventoryViewFixture, BodyStatesErrorAndHostKeyNotice)
{
    // Loading with nothing yet, then empty.
    view = std::make_unique<HostInventoryView>(harness.context());
    // The fetch is started but not awaited, so the checks below see the loading state.
    auto pending = harness.store->fetchConnections();
    EXPECT_EQ(view->shownPage(), view->messageLabel());
    EXPECT_EQ(view->messageLabel()->text(), QStringLiteral("Loading connections..."));
    EXPECT_TRUE(view->toolbar()->spinning());
    // isVisibleTo is used because this view is never shown.
    EXPECT_FALSE(view->searchField()->isVisibleTo(view.get()));
    QCoro::waitFor(std::move(pending));
    EXPECT_FALSE(view->toolbar()->spinning());
    // After an empty load, the shown page is neither the list nor the message label but a separate
    // empty-state widget.
    EXPECT_NE(view->shownPage(), view->list());
    EXPECT_NE(view->shownPage(), view->messageLabel());
    EXPECT_TRUE(view->findChild<QWidget *>(QStringLiteral("inventoryEmpty"))->isVisibleTo(view.get()));
    view.reset();

    start();
    EXPECT_EQ(view->shownPage(), view->list());
    view->searchField()->setText(QStringLiteral("no such host"));
    // A search with no match switches to the message page. Clearing it brings all eight rows back.
    EXPECT_EQ(view->shownPage(), view->messageLabel());
    EXPECT_EQ(view->messageLabel()->text(), QStringLiteral("No matching SSH connections"));
    view->searchField()->clear();
    EXPECT_EQ(listedIds().size(), 8);

    // An error with connections shows with its ✕, which clears it.
    harness.service.on("GET", "/api/v1/ssh/connection_list", {200, R"({"code":"E1","info":"list is down"})"});
    QTest::mouseClick(view->toolbar()->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return view->errorLine()->isVisible(); }));
    EXPECT_EQ(view->errorLine()->text(), QStringLiteral("list is down"));
    QTest::mouseClick(view->errorLine()->dismissButton(), Qt::LeftButton);
    // The ✕ clears the store's error, not just the widget.
    EXPECT_FALSE(harness.store->state().error);
    EXPECT_FALSE(view->errorLine()->isVisible());

    // A host key trusted on first connect is told with its fingerprint, until dismissed.
    harness.service.on(
        "POST", "/api/v1/ssh/connect",
        test::answer(QJsonObject {
            {QStringLiteral("hostKey"),
             QJsonObject {{QStringLiteral("event"), QStringLiteral("TRUSTED_NEW")},
                          {QStringLiteral("fingerprint"), kLongFingerprint}}}}));
    clickRow(QStringLiteral("lab"));
    ASSERT_TRUE(test::waitUntil([&] { return view->noticeLine()->isVisible(); }));
    EXPECT_TRUE(view->noticeLine()->text().contains(kLongFingerprint));
    EXPECT_TRUE(view->noticeLine()->text().contains(QStringLiteral("192.168.1.50:22")));
    // A fingerprint wider than the panel wraps inside itself: the whole text fits and the ✕ stays in view.
    QCoreApplication::processEvents();
    const QRect line = view->noticeLine()->rect();
    EXPECT_TRUE(line.contains(view->noticeLine()->dismissButton()->geometry())) << "the ✕ is pushed out";
    const QWidget *text = view->noticeLine()->dismissButton()->parentWidget()->findChild<WrappingText *>();
    ASSERT_NE(text, nullptr);
    // A height at least heightForWidth at the current width means the whole wrapped text fits.
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    QTest::mouseClick(view->noticeLine()->dismissButton(), Qt::LeftButton);
    // Dismissing clears the store's notice as well as hiding the line.
    EXPECT_FALSE(harness.store->state().notice);
    EXPECT_FALSE(view->noticeLine()->isVisible());
}

TEST_F(InventoryViewFixture, RowsReadAsSentencesAndControlsHaveNames)
{
    start();
    // The sentence joins, separated by commas: name, status, user with SSH port, "Jump" (present
    // on this row) and the group.
    const QString row =
        model().index(model().rowOf(QStringLiteral("cache"))).data(Qt::AccessibleTextRole).toString();
    EXPECT_EQ(
        row,
        QStringLiteral("redis-cache-with-a-rather-long-name, Disconnected, redis · SSH 22, Jump, Group: "
                       "Production"));
    // The display text is the same sentence. The default group is named by its shown label.
    EXPECT_EQ(model().index(model().rowOf(QStringLiteral("ci"))).data(Qt::DisplayRole).toString(),
              QStringLiteral("ci-runner, Disconnected, gitlab-runner · SSH 22, Group: Default group"));
    EXPECT_EQ(model().index(model().rowOf(QStringLiteral("stage"))).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("staging, ✗ Failed, ops · SSH 22, Group: Staging"));

    EXPECT_EQ(view->searchField()->accessibleName(), QStringLiteral("Search name / host / user / group"));
    EXPECT_EQ(view->groupFilterBox()->accessibleName(), QStringLiteral("Group"));
    EXPECT_FALSE(list()->accessibleName().isEmpty());
    InventoryToolbar *tools = view->toolbar();
    const std::pair<QWidget *, const char *> buttons[] = {
        {tools->addButton(), "Add SSH connection"},
        {tools->importButton(), "Import connections"},
        {tools->sshConfigButton(), "Import from ~/.ssh/config"},
        {tools->exportButton(), "Export connections"},
        {tools->refreshButton(), "Refresh connection list"},
    };
    for (const auto &[button, name] : buttons)
        EXPECT_EQ(button->accessibleName(), QLatin1String(name));
    EXPECT_EQ(view->groupFilterBox()->itemText(0), QStringLiteral("All groups"));

    // In Chinese the same rows and controls read in Chinese.
    harness.client.language->setLanguage(QStringLiteral("zh-CN"));
    EXPECT_EQ(tools->refreshButton()->accessibleName(), QStringLiteral("刷新连接列表"));
    EXPECT_TRUE(model()
                    .index(model().rowOf(QStringLiteral("ci")))
                    .data(Qt::AccessibleTextRole)
                    .toString()
                    .contains(QStringLiteral("默认分组")));
}

TEST_F(InventoryViewFixture, TwoThousandHostsFilterAsOneTypes)
{
    QList<Host> hosts;
    // Every third host (i % 3 == 0) has an empty group and so belongs to the default group; the
    // rest are in Fleet.
    for (int i = 0; i < 2000; ++i)
        hosts.append({QString::number(i), QStringLiteral("node-%1").arg(i),
                      QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250), QStringLiteral("root"),
                      ConnectionStatus::DISCONNECTED, i % 3 ? QStringLiteral("Fleet") : QString()});
    start(hosts);
    EXPECT_TRUE(list()->uniformItemSizes());
    EXPECT_EQ(model().rowCount(), 2000);
    // Every row is 78 pixels high, in line with the uniform item sizes checked above.
    EXPECT_EQ(list()->visualRect(model().index(1)).height(), 78);
    QTest::keyClicks(view->searchField(), QStringLiteral("node-19"));
    // "node-19" matches 1 + 10 + 100 = 111 names.
    EXPECT_EQ(model().rowCount(), 111); // node-19, node-190..199, node-1900..1999
    view->setGroupFilter(QStringLiteral("default"));
    // Of those 111, the multiples of 3 are 192, 195 and 198, plus the 33 from 1902 to 1998, making
    // 36.
    EXPECT_EQ(model().rowCount(), 36);
}
