// The file service client and the file browser store against a fake service holding an in-memory host:
// what goes over the wire, listings and the tree, tabs, saving and its backup, entry changes, sign-outs.
#include "browser/FileBrowserStore.h"

#include "FakeHost.h"
#include "api/SignOutReset.h"
#include "service/FileLabels.h"
#include "service/FileService.h"
#include "service/SaveBackup.h"
#include "support/client/ClientHarness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;

namespace {

template<typename Predicate> bool waitUntil(Predicate done, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

struct StoreFixture : ::testing::Test
{
    test::FakeService service;
    test::FakeHost host {service};
    test::ClientHarness client {service.baseUrl(), service.baseUrl()};
    FileService files {*client.api};
    FileBrowserStore store {files, client.storage, &client.api->signOutReset()};
    const QString web = QStringLiteral("web");

    StoreFixture()
    {
        client.session->setAccessToken(QStringLiteral("token"));
        host.directories.insert("/home/ops/app");
        host.files.insert("/home/ops/notes.txt", {"first\nsecond\n"});
        host.files.insert("/home/ops/app/main.py", {"print('hi')\n"});
    }

    QList<QUrlQuery> queries(const QString &operation) const
    {
        QList<QUrlQuery> found;
        for (const test::RecordedRequest &request : service.requests)
            if (request.path == FileService::BASE + operation)
                found.append(test::FakeHost::query(request));
        return found;
    }
    const OpenFileTab &tab(const QString &path) const
    {
        const OpenFileTab *found = store.state().tab(fileTabKey(web, path));
        EXPECT_NE(found, nullptr) << qPrintable(path);
        static const OpenFileTab none;
        return found ? *found : none;
    }
    void open(const QString &path)
    {
        QCoro::waitFor(store.openFile(web, path, path.mid(path.lastIndexOf('/') + 1)));
    }
    std::optional<QString> backup(const QString &path) const
    {
        return client.storage.get(SaveBackup::key(web, path));
    }
};

} // namespace

TEST(FileLabelsTest, SizesKeysPathsAndNames)
{
    const std::pair<std::optional<qint64>, const char *> sizes[] = {
        {std::nullopt, "—"},
        {0, "—"},
        {1, "1 B"},
        {1023, "1023 B"},
        {1536, "1.5 KB"},
        {1048576, "1.0 MB"},
        {5 * 1048576 + 104858, "5.1 MB"},
        {1073741824, "1.00 GB"},
    };
    for (const auto &[bytes, label] : sizes)
        EXPECT_EQ(fileSizeLabel(bytes), QString::fromUtf8(label)) << (bytes ? *bytes : -1);

    EXPECT_EQ(connectionOfTabKey(fileTabKey("c1", "/a:b/c")), "c1");
    EXPECT_EQ(ancestorDirectories("/a/b/c.txt"), QStringList({"/", "/a", "/a/b"}));
    EXPECT_EQ(ancestorDirectories("/top.txt"), QStringList({"/"}));
    EXPECT_EQ(childPath("/", "z"), "/z");
    EXPECT_EQ(childPath("/etc", "y.conf"), "/etc/y.conf");
    EXPECT_EQ(parentDirectory("/x"), "/");

    const std::pair<const char *, const char *> names[] = {
        {"ok.txt", nullptr},
        {" spaced ", nullptr},
        {"..hidden", nullptr},
        {"", "enterName"},
        {"   ", "enterName"},
        {"a/b", "fileNameNotAllowed"},
        {"../x", "fileNameNotAllowed"},
        {".", "fileNameNotAllowed"},
        {"..", "fileNameNotAllowed"},
        {"/", "fileNameNotAllowed"},
    };
    for (const auto &[name, problem] : names)
        EXPECT_EQ(entryNameProblem(name).value_or(QString()), QString::fromLatin1(problem)) << name;
}

TEST_F(StoreFixture, CallsCarryTheirParametersAndSudoIsAlwaysSent)
{
    QCoro::waitFor(files.list(web, {}));
    EXPECT_EQ(queries("tree").last().toString(), "connectionId=web") << "the home listing names no path";

    QCoro::waitFor(files.createFile(web, "/home/ops/n.txt", false));
    QCoro::waitFor(files.createDirectory(web, "/home/ops/d", false));
    QCoro::waitFor(files.rename(web, "/home/ops/n.txt", "/home/ops/m.txt", false));
    QCoro::waitFor(files.remove(web, "/home/ops/d", true));
    QCoro::waitFor(files.save(web, "/home/ops/m.txt", "body", false));
    for (const char *operation : {"create-file", "create-directory", "rename", "save-content"})
        EXPECT_EQ(queries(operation).last().queryItemValue("sudo"), "false") << operation;
    EXPECT_EQ(queries("delete").last().queryItemValue("sudo"), "true");
    EXPECT_EQ(host.files.value("/home/ops/m.txt").text, "body");

    QCoro::waitFor(files.readMore(web, "/home/ops/notes.txt", 6));
    const QUrlQuery chunk = queries("content-chunk").last();
    EXPECT_EQ(chunk.queryItemValue("offset"), "6");
    EXPECT_EQ(chunk.queryItemValue("limit"), "262144");
}

TEST_F(StoreFixture, NavigationListsTheHomeAndDropsARequestWhileOneRuns)
{
    store.switchConnection(web);
    store.navigateToPath(web, "/home"); // dropped: the home listing is still running
    ASSERT_TRUE(waitUntil([&] { return !store.state().tree(web)->loadingRoot; }));
    const ConnectionTree &tree = *store.state().tree(web);
    EXPECT_EQ(queries("tree").size(), 1);
    EXPECT_EQ(tree.currentPath, "/home/ops");
    EXPECT_EQ(tree.homePath, "/home/ops");
    EXPECT_EQ(tree.selectedPath, "/home/ops");
    EXPECT_TRUE(tree.expanded.contains("/home/ops"));
    ASSERT_EQ(tree.children.value("/home/ops").size(), 2);
    EXPECT_EQ(tree.children.value("/home/ops")[0].name, "app");
    EXPECT_TRUE(tree.loadingPaths.isEmpty());

    // Toggling loads a directory once; collapsing keeps its listing.
    QCoro::waitFor(store.toggleDirectory(web, "/home/ops/app"));
    QCoro::waitFor(store.toggleDirectory(web, "/home/ops/app"));
    QCoro::waitFor(store.toggleDirectory(web, "/home/ops/app"));
    EXPECT_EQ(queries("tree").size(), 2);
    EXPECT_TRUE(store.state().tree(web)->expanded.contains("/home/ops/app"));
}

TEST_F(StoreFixture, AFailedListingKeepsTheTreeAndCountsAutomaticRetries)
{
    QCoro::waitFor(store.navigateToPath(web, {}));
    host.unlistable.insert("/home/ops");
    QCoro::waitFor(store.retryListing(web, true));
    const ConnectionTree *tree = store.state().tree(web);
    ASSERT_TRUE(tree->error);
    EXPECT_TRUE(tree->error->contains("No such file"));
    EXPECT_EQ(tree->children.value("/home/ops").size(), 2) << "the previous listing stays";
    EXPECT_EQ(tree->autoRetries, 1);
    QCoro::waitFor(store.retryListing(web, false));
    EXPECT_EQ(store.state().tree(web)->autoRetries, 0) << "the user's retry starts the count again";

    service.on("GET", FileService::BASE + "tree", test::FakeHost::failure(QString()));
    QCoro::waitFor(store.navigateToPath(web, "/"));
    EXPECT_EQ(store.state().tree(web)->error, QString::fromUtf8("读取目录失败"));
}

TEST_F(StoreFixture, OpeningReadsOnceAndFlagsWhatCannotBeSavedBack)
{
    host.files.insert("/home/ops/latin1.txt", {"caf\uFFFD", false, true});
    host.files.insert("/home/ops/blob.bin", {"\x01\x02", true});
    open("/home/ops/notes.txt");
    open("/home/ops/app/main.py");
    open("/home/ops/notes.txt");
    EXPECT_EQ(queries("content").size(), 2) << "an open file is only activated";
    EXPECT_EQ(store.state().activeTabKey, fileTabKey(web, "/home/ops/notes.txt"));
    EXPECT_EQ(tab("/home/ops/notes.txt").content, "first\nsecond\n");
    EXPECT_TRUE(tab("/home/ops/notes.txt").editable());

    open("/home/ops/latin1.txt");
    open("/home/ops/blob.bin");
    open("/home/ops/missing.txt");
    EXPECT_FALSE(tab("/home/ops/latin1.txt").editable());
    EXPECT_FALSE(tab("/home/ops/blob.bin").editable());
    EXPECT_TRUE(tab("/home/ops/missing.txt").readFailed);
    EXPECT_TRUE(tab("/home/ops/missing.txt").error->contains("No such file"));

    store.updateFileContent(fileTabKey(web, "/home/ops/latin1.txt"), "changed");
    EXPECT_FALSE(tab("/home/ops/latin1.txt").modified) << "text that is not the file's bytes is never edited";
    EXPECT_FALSE(QCoro::waitFor(store.saveFile(fileTabKey(web, "/home/ops/latin1.txt"))));
    EXPECT_TRUE(host.saves.isEmpty());
}

TEST_F(StoreFixture, APartlyLoadedFileIsEditableOnlyOnceWhollyLoaded)
{
    host.firstReadLimit = 4;
    host.files.insert("/home/ops/big.log", {QString(600000, 'x') + "end"});
    open("/home/ops/big.log");
    const QString key = fileTabKey(web, "/home/ops/big.log");
    EXPECT_TRUE(tab("/home/ops/big.log").truncated);
    store.updateFileContent(key, "cut short");
    EXPECT_FALSE(QCoro::waitFor(store.saveFile(key)));
    EXPECT_TRUE(host.saves.isEmpty()) << "saving the loaded beginning would cut the file short";

    for (int i = 0; i < 3 && tab("/home/ops/big.log").truncated; ++i)
        QCoro::waitFor(store.loadMoreContent(key));
    EXPECT_FALSE(tab("/home/ops/big.log").truncated);
    EXPECT_EQ(tab("/home/ops/big.log").content, host.files.value("/home/ops/big.log").text);
    EXPECT_EQ(queries("content-chunk").first().queryItemValue("offset"), "4");
    EXPECT_TRUE(tab("/home/ops/big.log").editable());
}

TEST_F(StoreFixture, SavingKeepsABackupOnlyUntilTheSaveSucceeds)
{
    host.rootOwned.insert("/etc");
    host.files.insert("/etc/hosts", {"127.0.0.1 localhost\n"});
    store.setClock([] { return qint64(1700000000000); });
    open("/home/ops/notes.txt");
    const QString notes = fileTabKey(web, "/home/ops/notes.txt");
    store.updateFileContent(notes, "edited\n");
    EXPECT_TRUE(QCoro::waitFor(store.saveFile(notes)));
    EXPECT_EQ(host.files.value("/home/ops/notes.txt").text, "edited\n");
    EXPECT_FALSE(backup("/home/ops/notes.txt")) << "a successful save leaves no copy behind";
    EXPECT_EQ(tab("/home/ops/notes.txt").backupAt, 1700000000000);
    EXPECT_FALSE(tab("/home/ops/notes.txt").modified);

    open("/etc/hosts");
    const QString hosts = fileTabKey(web, "/etc/hosts");
    store.updateFileContent(hosts, "10.0.0.1 db\n");
    EXPECT_FALSE(QCoro::waitFor(store.saveFile(hosts)));
    EXPECT_EQ(tab("/etc/hosts").error, "Permission denied");
    EXPECT_TRUE(tab("/etc/hosts").modified);
    ASSERT_TRUE(backup("/etc/hosts")) << "a failed save keeps its copy";
    EXPECT_TRUE(backup("/etc/hosts")->contains("10.0.0.1 db"));

    store.updateFileContent(hosts, "10.0.0.2 db\n");
    EXPECT_TRUE(QCoro::waitFor(store.saveFile(hosts, true)));
    EXPECT_EQ(host.saves.last(), std::make_pair(QString("/etc/hosts"), true));
    EXPECT_FALSE(backup("/etc/hosts"))
        << "sudo saves are never copied, and the older copy went with the save";
    EXPECT_FALSE(tab("/etc/hosts").error);

    host.files.insert("/home/ops/huge.txt", {"x"});
    open("/home/ops/huge.txt");
    store.updateFileContent(fileTabKey(web, "/home/ops/huge.txt"), QString(SaveBackup::MAX_CHARS + 1, 'y'));
    service.on("POST", FileService::BASE + "save-content", test::FakeHost::failure("disk full"));
    EXPECT_FALSE(QCoro::waitFor(store.saveFile(fileTabKey(web, "/home/ops/huge.txt"))));
    EXPECT_FALSE(backup("/home/ops/huge.txt")) << "text above the cap is not copied";
}

TEST_F(StoreFixture, ASaveDoesNotOverwriteAFileChangedOnTheHostUnlessAsked)
{
    open("/home/ops/notes.txt");
    const QString key = fileTabKey(web, "/home/ops/notes.txt");
    store.updateFileContent(key, "mine\n");
    EXPECT_TRUE(QCoro::waitFor(store.saveFile(key)));
    store.updateFileContent(key, "mine again\n");
    EXPECT_TRUE(QCoro::waitFor(store.saveFile(key))) << "a save expects what the previous save left";
    EXPECT_EQ(queries("save-content").last().queryItemValue("expectedModifiedAt"), "1700000001000");

    host.files["/home/ops/notes.txt"] = {"theirs\n", false, false, 1700000999000};
    store.updateFileContent(key, "mine once more\n");
    EXPECT_FALSE(QCoro::waitFor(store.saveFile(key)));
    EXPECT_TRUE(tab("/home/ops/notes.txt").changedOnHost);
    EXPECT_EQ(host.files.value("/home/ops/notes.txt").text, "theirs\n");
    EXPECT_TRUE(tab("/home/ops/notes.txt").modified);

    EXPECT_TRUE(QCoro::waitFor(store.saveFile(key, false, true)));
    EXPECT_FALSE(queries("save-content").last().hasQueryItem("expectedSize"));
    EXPECT_EQ(host.files.value("/home/ops/notes.txt").text, "mine once more\n");
    EXPECT_FALSE(tab("/home/ops/notes.txt").changedOnHost);
}

TEST_F(StoreFixture, TabsActivateExpandAndClose)
{
    for (const char *name : {"a", "b", "c", "d"})
        host.files.insert(QString("/home/ops/%1.txt").arg(name), {name});
    for (const char *name : {"a", "b", "c", "d"})
        open(QString("/home/ops/%1.txt").arg(name));
    const auto keys = [&] {
        QStringList all;
        for (const OpenFileTab &tab : store.state().openTabs)
            all.append(tab.name);
        return all.join(',');
    };
    const auto key = [&](const char *name) { return fileTabKey(web, QString("/home/ops/%1.txt").arg(name)); };

    store.setActiveTab(key("b"));
    const ConnectionTree *tree = store.state().tree(web);
    for (const char *directory : {"/", "/home", "/home/ops"})
        EXPECT_TRUE(tree->expanded.contains(directory)) << directory;

    store.closeTabsToLeft(key("a"));
    store.closeTabsToRight(key("d"));
    EXPECT_EQ(keys(), "a.txt,b.txt,c.txt,d.txt");
    store.closeTab(key("b"));
    EXPECT_EQ(store.state().activeTabKey, key("d")) << "the last tab takes over";
    store.setActiveTab(key("a"));
    store.closeTabsToRight(key("c"));
    EXPECT_EQ(keys(), "a.txt,c.txt");
    EXPECT_EQ(store.state().activeTabKey, key("a"));
    store.closeTabsToLeft(key("c"));
    EXPECT_EQ(store.state().activeTabKey, key("c"));
    store.closeAllTabs();
    EXPECT_FALSE(store.state().activeTabKey);
}

TEST_F(StoreFixture, EntryChangesBuildPathsRefuseBadNamesAndRefresh)
{
    QCoro::waitFor(store.navigateToPath(web, {}));
    const int listings = queries("tree").size();
    for (const char *name : {"../x", ".", "..", "a/b"}) {
        const ApiEnvelope refused = QCoro::waitFor(store.createEntry(web, "/home/ops", name, false, false));
        EXPECT_EQ(refused.code, FileBrowserStore::INVALID_NAME) << name;
        const ApiEnvelope notRenamed =
            QCoro::waitFor(store.renameEntry(web, "/home/ops/notes.txt", name, false));
        EXPECT_EQ(notRenamed.code, FileBrowserStore::INVALID_NAME) << name;
    }
    EXPECT_TRUE(queries("create-file").isEmpty());
    EXPECT_TRUE(queries("rename").isEmpty());

    EXPECT_TRUE(QCoro::waitFor(store.renameEntry(web, "/home/ops/notes.txt", "todo.txt", false)).ok());
    EXPECT_EQ(queries("rename").last().queryItemValue("newPath", QUrl::FullyDecoded), "/home/ops/todo.txt");
    host.files.insert("/top", {});
    EXPECT_TRUE(QCoro::waitFor(store.renameEntry(web, "/top", "z", false)).ok());
    EXPECT_EQ(queries("rename").last().queryItemValue("newPath", QUrl::FullyDecoded), "/z");

    EXPECT_TRUE(QCoro::waitFor(store.createEntry(web, "/home/ops/app", "lib", true, false)).ok());
    ASSERT_TRUE(waitUntil([&] { return !store.state().tree(web)->loadingRoot; }));
    EXPECT_GT(queries("tree").size(), listings);
    EXPECT_EQ(store.state().tree(web)->currentPath, "/home/ops/app") << "the parent is listed again";
    EXPECT_EQ(store.state().tree(web)->children.value("/home/ops/app").first().name, "lib");
}

TEST_F(StoreFixture, EverySignOutClosesTabsAndAnExpiredOneHoldsUnsavedEditsForTheSameUser)
{
    store.setSignedInUser("u1");
    open("/home/ops/notes.txt");
    open("/home/ops/app/main.py");
    store.updateFileContent(fileTabKey(web, "/home/ops/notes.txt"), "unsaved");
    QCoro::waitFor(store.navigateToPath(web, {}));

    client.api->signOutReset().run(SignOutReset::Cause::EXPIRED);
    ASSERT_EQ(store.state().openTabs.size(), 1) << "only the tab with unsaved edits is kept";
    EXPECT_TRUE(tab("/home/ops/notes.txt").held);
    EXPECT_FALSE(tab("/home/ops/notes.txt").editable());
    EXPECT_FALSE(store.state().tree(web)) << "no listing of the signed-out user stays";
    EXPECT_FALSE(QCoro::waitFor(store.saveFile(fileTabKey(web, "/home/ops/notes.txt"))));

    store.setSignedInUser("u1");
    EXPECT_TRUE(tab("/home/ops/notes.txt").editable());
    EXPECT_EQ(tab("/home/ops/notes.txt").content, "unsaved");

    client.session->setAccessToken("token");
    client.api->signOutReset().run(SignOutReset::Cause::EXPIRED);
    store.setSignedInUser("someone-else");
    EXPECT_TRUE(store.state().openTabs.isEmpty()) << "another user never sees them";

    store.setSignedInUser("u1");
    client.session->setAccessToken("token");
    open("/home/ops/notes.txt");
    store.updateFileContent(fileTabKey(web, "/home/ops/notes.txt"), "unsaved again");
    store.openFile(web, "/home/ops/app/main.py", "main.py"); // still being read at the sign-out
    client.api->signOutReset().run(SignOutReset::Cause::OWN);
    EXPECT_TRUE(store.state().openTabs.isEmpty());
    QCoreApplication::processEvents();
    waitUntil([] { return false; }, 200);
    EXPECT_TRUE(store.state().openTabs.isEmpty()) << "a late answer brings nothing back";
}
