// The panel's "files" and "sftp" tabs on real widgets: the tree as rows, opening files, the entry dialogs
// with their refusals and the sudo retry, the bounded listing retry, the transfer listing, and pictures
// in a dark and a light theme.
#include "views/RemoteFilesTab.h"

#include "FilesHarness.h"
#include "support/Screenshot.h"
#include "tree/FileRowList.h"
#include "tree/FileTreeModel.h"
#include "views/ConnectionPicker.h"
#include "views/EntryActions.h"
#include "views/EntryDialog.h"
#include "views/ListingRetry.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;

namespace {

// Holds the tab between calls to build(), so a test can rebuild it in another mode.
struct TabFixture : ::testing::Test
{
    test::FilesHarness files;
    std::unique_ptr<RemoteFilesTab> tab;

    // The retry pause defaults to the listing retry's first pause. A test can lower it, for
    // example to 5 ms, so the automatic retries run quickly.
    void build(RemoteFilesTab::Mode mode, int retryPauseMs = ListingRetry::FIRST_PAUSE_MS)
    {
        tab = std::make_unique<RemoteFilesTab>(files.context_(), mode);
        tab->retry().setFirstPause(retryPauseMs);
        tab->resize(300, 640);
        tab->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tab.get()));
    }
    // Each name is indented by two spaces per depth level so tree structure survives in a flat
    // list. "main.py" at depth 1 becomes "  main.py".
    QStringList rows() const
    {
        QStringList names;
        QAbstractItemModel *model = tab->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            names.append(QString(index.data(FileTreeModel::DepthRole).toInt() * 2, ' ') +
                         index.data().toString());
        }
        return names;
    }
    // Returns the first row with that exact name, or -1. Names repeated at different depths are
    // not told apart.
    int rowOf(const QString &name) const
    {
        QAbstractItemModel *model = tab->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toString() == name)
                return row;
        return -1;
    }
    // Settled means the root is loaded and no directory is still loading. Without this, a check
    // could see the rows of a listing that is still coming in.
    bool settled()
    {
        const ConnectionTree *tree = files.store.state().tree("web");
        return tree && !tree->loadingRoot && tree->loadingPaths.isEmpty();
    }
};

} // namespace

TEST_F(TabFixture, TreeListsTheHomeExpandsDirectoriesAndOpensFiles)
{
    build(RemoteFilesTab::Mode::Tree);
    ASSERT_TRUE(test::waitUntil([&] { return rowOf("notes.md") >= 0; }));
    // The connected host is chosen on its own.
    EXPECT_EQ(tab->shownConnection(), "web") << "the connected host is shown";
    EXPECT_EQ(tab->picker()->currentText(), QString::fromUtf8("web-prod-01 (deploy · SSH 22)"));
    // Folders come before files, and hidden entries are listed too, flagged through HiddenRole.
    EXPECT_EQ(rows(), QStringList({".config", "app", ".bashrc", "notes.md"}));
    EXPECT_TRUE(tab->model()->index(0, 0).data(FileTreeModel::HiddenRole).toBool());

    // Activating a directory row expands it in place. Its children follow it one level deeper.
    tab->activateRow(rowOf("app"));
    ASSERT_TRUE(test::waitUntil([&] { return rowOf("main.py") >= 0; }));
    EXPECT_EQ(rows(), QStringList({".config", "app", "  config.yaml", "  main.py", ".bashrc", "notes.md"}));
    EXPECT_TRUE(tab->model()->index(rowOf("app"), 0).data(FileTreeModel::HighlightedRole).toBool());

    // A real click on a file row opens it.
    QListView *list = tab->list();
    const QRect mainRow = list->visualRect(tab->model()->index(rowOf("main.py"), 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, mainRow.center());
    // The wait is for the opened file's tab to finish loading, not only for it to exist.
    ASSERT_TRUE(test::waitUntil(
        [&] { return files.store.state().activeTab() && !files.store.state().activeTab()->loading; }));
    EXPECT_EQ(files.store.state().activeTab()->path, "/home/ops/app/main.py");
    EXPECT_TRUE(tab->model()->index(rowOf("main.py"), 0).data(FileTreeModel::HighlightedRole).toBool());

    // The pointer hovers "notes.md" so the pictures show a hover state.
    for (const char *theme : {"dark", "light"}) {
        ASSERT_TRUE(files.inventory.themes.setTheme(QString::fromLatin1(theme)));
        QTest::mouseMove(list->viewport(),
                         list->visualRect(tab->model()->index(rowOf("notes.md"), 0)).center());
        QCoreApplication::processEvents();
        test::saveScreenshot(tab.get(), QStringLiteral("files-tree-") + QLatin1String(theme));
    }
    // The context menu for the "app" directory entry. Its actions are compared by objectName, in
    // order.
    QMenu *menu = tab->actions().showMenu(tab.get(), tab->mapToGlobal(QPoint(120, 90)), "web",
                                          *static_cast<FileTreeModel *>(tab->model())->entry(rowOf("app")),
                                          "/home/ops");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QStringList entries;
    for (QAction *action : menu->actions())
        entries.append(action->objectName());
    EXPECT_EQ(
        entries,
        QStringList({"menuCreateFile", "menuCreateFolder", "menuRename", "menuDelete", "menuAddToContext"}));
    test::saveScreenshot(menu, QStringLiteral("files-context-menu-light"));
    menu->close();
}

TEST_F(TabFixture, NameDialogRefusesBadNamesAndRetriesWithSudo)
{
    build(RemoteFilesTab::Mode::Tree);
    ASSERT_TRUE(test::waitUntil([&] { return settled() && rowOf("app") >= 0; }));
    // A root-owned directory makes the plain create request fail on permission, which triggers the
    // sudo question.
    files.host.rootOwned.insert("/home/ops/app");

    EntryDialog *dialog = tab->actions().openCreate(tab.get(), "web", "/home/ops/app", false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // Each name is submitted with Return, and each is refused with its own alert. "../escape.txt"
    // gives "fileNameNotAllowed" and a blank name gives "enterName". No create request is sent for
    // any of them.
    for (const char *bad : {"../escape.txt", "..", "   "}) {
        dialog->nameField()->setText(QString::fromLatin1(bad));
        QTest::keyClick(dialog->nameField(), Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(files.alerts.size(), 3);
    EXPECT_EQ(files.alerts[0], files.inventory.client.language->t("fileNameNotAllowed"));
    EXPECT_EQ(files.alerts[2], files.inventory.client.language->t("enterName"));
    EXPECT_EQ(files.requests("create-file"), 0);
    EXPECT_TRUE(dialog->isVisible());

    // The QPointer becomes null when the dialog is deleted. That is how the wait sees it close
    // after success.
    QPointer<EntryDialog> open(dialog);
    dialog->nameField()->setText("run.sh");
    dialog->confirmButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return !open; }));
    EXPECT_EQ(files.alerts.size(), 3) << "the sudo retry succeeded: nothing to report";
    EXPECT_EQ(files.asked, QStringList({files.inventory.client.language->t("fileOperationPermissionSudo")}));
    // Two create requests: the refused plain one, then the retry after the user said yes to sudo.
    EXPECT_EQ(files.requests("create-file"), 2);
    EXPECT_TRUE(files.host.files.contains("/home/ops/app/run.sh"));
    ASSERT_TRUE(test::waitUntil([&] { return settled() && rowOf("run.sh") >= 0; }))
        << "the directory was listed again";

    // A refusal the user does not retry is reported, and the dialog stays.
    files.answer = false;
    const RemoteFileEntry target {"main.py", "/home/ops/app/main.py", false, 10, {}};
    EntryDialog *rename = tab->actions().openRename(tab.get(), "web", target);
    EXPECT_EQ(rename->nameField()->text(), "main.py");
    rename->nameField()->setText("app.py");
    QCoro::waitFor(rename->confirm());
    ASSERT_EQ(files.alerts.size(), 4);
    EXPECT_TRUE(files.alerts.last().contains("Permission denied"));
    // The dialog stays open with its button enabled, so the user can try again.
    EXPECT_TRUE(rename->isVisible());
    EXPECT_TRUE(rename->confirmButton()->isEnabled());
    rename->close();

    const RemoteFileEntry folder {"app", "/home/ops/app", true, std::nullopt, {}};
    EntryDialog *remove = tab->actions().openDelete(tab.get(), "web", folder);
    EXPECT_TRUE(remove->findChild<QLabel *>("deleteMessage")
                    ->text()
                    .endsWith(files.inventory.client.language->t("deleteDirectoryWarning")));
    remove->close();
}

TEST_F(TabFixture, ListingRetriesAFewTimesThenOffersARetryButton)
{
    // The home cannot be listed, nor "/" where the retries go while no directory was ever listed.
    files.host.unlistable = {"/home/ops", "/"};
    // The first retry pause is lowered to 5 ms.
    build(RemoteFilesTab::Mode::Tree, 5);
    ASSERT_TRUE(test::waitUntil([&] {
        const ConnectionTree *tree = files.store.state().tree("web");
        return tree && tree->autoRetries == FileBrowserStore::MAX_AUTO_RETRIES && !tree->loadingRoot;
    }));
    // An extra 100 ms would catch any retry beyond the limit.
    QTest::qWait(100);
    // One first attempt plus MAX_AUTO_RETRIES automatic retries, and no more.
    EXPECT_EQ(files.requests("tree"), 1 + FileBrowserStore::MAX_AUTO_RETRIES) << "the retries stop";
    EXPECT_TRUE(tab->errorLabel()->isVisible());
    // The error names "/", the last directory tried.
    EXPECT_TRUE(tab->errorLabel()->text().endsWith("No such file or directory: /"));
    ASSERT_TRUE(tab->retryButton()->isVisible());
    test::saveScreenshot(tab.get(), QStringLiteral("files-listing-error-dark"));

    files.host.unlistable.clear();
    tab->retryButton()->click();
    // Once "/" can be listed, the retry button lists it, and "home" appears as a row.
    ASSERT_TRUE(test::waitUntil([&] { return rowOf("home") >= 0; }))
        << rows().join(",").toStdString() << files.requests("tree");
    EXPECT_FALSE(tab->errorLabel()->isVisible());
    EXPECT_FALSE(tab->retryButton()->isVisible());
}

TEST_F(TabFixture, TransferListingHasAParentRowSizesAndAPathField)
{
    build(RemoteFilesTab::Mode::Transfer);
    ASSERT_TRUE(test::waitUntil([&] { return rowOf("notes.md") >= 0; }));
    // Transfer mode puts a parent-directory row first.
    EXPECT_EQ(rows().first(), files.inventory.client.language->t("parentDirectory"));
    // The size comes from the fake host's listing: 36 bytes.
    EXPECT_EQ(tab->model()->index(rowOf("notes.md"), 0).data(FileTreeModel::SizeRole).toLongLong(), 36);

    // Activating the parent row moves the listing up from /home/ops to /home.
    tab->activateRow(0);
    ASSERT_TRUE(test::waitUntil(
        [&] { return settled() && files.store.state().tree("web")->currentPath == "/home"; }));
    // Surrounding spaces are trimmed and a missing leading slash is accepted, so "  home/ops/app "
    // lists /home/ops/app. The field is cleared afterwards.
    tab->pathField()->setText("  home/ops/app ");
    QTest::keyClick(tab->pathField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return rowOf("main.py") >= 0; }));
    EXPECT_TRUE(tab->pathField()->text().isEmpty());
    for (const char *theme : {"dark", "light"}) {
        ASSERT_TRUE(files.inventory.themes.setTheme(QString::fromLatin1(theme)));
        QCoreApplication::processEvents();
        test::saveScreenshot(tab.get(), QStringLiteral("files-sftp-") + QLatin1String(theme));
    }
}

TEST_F(TabFixture, WithoutConnectionsTheTabSaysSo)
{
    files.inventory.load({});
    build(RemoteFilesTab::Mode::Transfer);
    EXPECT_FALSE(tab->shownConnection());
    EXPECT_FALSE(tab->list()->isVisible());
}

TEST(MenuPlacementTest, KeepsClearOfTheWindowEdges)
{
    const QRect window(0, 0, 1000, 700);
    EXPECT_EQ(menuPosition({100, 100}, window), QPoint(100, 100));
    // The menu is moved so that it ends at the window's last pixel, 999 or 699. A click at (990,
    // 690) gives (999 − 170, 699 − 200) = (829, 499). A point well inside the window is kept as it
    // is.
    EXPECT_EQ(menuPosition({990, 690}, window), QPoint(999 - 170, 699 - 200));
}
