// The remote file tree with a directory of 20,000 entries: the listing's JSON read into the store and the
// tree model rebuilt from it (what follows a navigation), the tree drawn once with that model (only the rows
// in view are painted), and the editor workspace taking the first 1 MiB part of a large file.
#include "api/ServiceSession.h"
#include "browser/FileBrowserStore.h"
#include "editor/FileWorkspace.h"
#include "i18n/LanguageStore.h"
#include "profile/RuntimeProfile.h"
#include "service/FileService.h"
#include "storage/MemoryKeyValueStorage.h"
#include "store/ConnectionStore.h"
#include "theme/AppSettingsStore.h"
#include "theme/ThemeStore.h"
#include "tree/FileRowDelegate.h"
#include "tree/FileRowList.h"
#include "tree/FileTreeModel.h"
#include "vault/ClientCredentialVault.h"
#include "widgets/WorkbenchLook.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

using namespace brivane::client;

namespace {

// Every tenth entry is a directory named like dir-00000, and the rest are files like
// file-00001.log with size 1000 + i. Names are zero-padded to five digits, so 20,000 entries give
// 2,000 directories and 18,000 files, wrapped in an envelope with code "0000".
QByteArray listingBody(int count)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i) {
        const bool directory = i % 10 == 0;
        const QString name = directory ? QStringLiteral("dir-%1").arg(i, 5, 10, QLatin1Char('0'))
                                       : QStringLiteral("file-%1.log").arg(i, 5, 10, QLatin1Char('0'));
        QJsonObject entry {{QStringLiteral("name"), name},
                           {QStringLiteral("path"), QStringLiteral("/var/data/") + name},
                           {QStringLiteral("directory"), directory}};
        if (!directory)
            entry.insert(QStringLiteral("size"), 1000 + i);
        items.append(entry);
    }
    const QJsonObject data {{QStringLiteral("rootPath"), QStringLiteral("/")},
                            {QStringLiteral("homePath"), QStringLiteral("/root")},
                            {QStringLiteral("currentPath"), QStringLiteral("/var/data")},
                            {QStringLiteral("items"), items}};
    return QJsonDocument(
               QJsonObject {{QStringLiteral("code"), QStringLiteral("0000")}, {QStringLiteral("data"), data}})
        .toJson(QJsonDocument::Compact);
}

// Answers at once from bytes, as the API client does once a reply has arrived.
class InstantService : public FileService
{
public:
    // Keeps the listing as raw bytes and the file text, so the listing is parsed again on every
    // call.
    InstantService(ApiClient &api, QByteArray listing, QString text)
        : FileService(api), m_listing(std::move(listing)), m_text(std::move(text))
    {
    }
    // Ignores both arguments and parses the stored listing each time, so each navigation pays for
    // the JSON parse, as it would with a real reply body; the code field is taken from the body.
    QCoro::Task<ApiEnvelope> list(QString, QString) override
    {
        const QJsonObject body = QJsonDocument::fromJson(m_listing).object();
        co_return ApiEnvelope {
            body.value(QStringLiteral("code")).toString(), {}, body.value(QStringLiteral("data")), body};
    }
    // Returns the whole stored text flagged as truncated, with a size of 50 MiB, which is what
    // makes it the first part of a larger file.
    QCoro::Task<ApiEnvelope> read(QString, QString) override
    {
        co_return ApiEnvelope {ApiEnvelope::SUCCESS,
                               {},
                               QJsonObject {{QStringLiteral("content"), m_text},
                                            {QStringLiteral("truncated"), true},
                                            {QStringLiteral("size"), 50.0 * 1024 * 1024}}};
    }

private:
    QByteArray m_listing;
    QString m_text;
};

// The members are built in the order they are declared, and each one takes references to those
// above it (the session and the api use the storage, connections uses api and profile, store uses
// service), so reordering them would hand out references to unbuilt objects.
struct World
{
    MemoryKeyValueStorage storage;
    LanguageStore language {storage, true};
    ThemeStore themes {storage};
    AppSettingsStore settings {storage};
    ServiceSession session {nullptr, storage};
    // The base URL points at port 9 on the loopback; list and read are overridden by the service
    // below.
    ApiClient api {[] { return QStringLiteral("http://127.0.0.1:9"); },
                   OriginAllowList::fromSettings(BuildSettings::fromBuild()), session};
    RuntimeProfile profile {BuildSettings::fromBuild(), storage, nullptr};
    ClientCredentialVault vault {nullptr};
    ConnectionStore connections {api, profile, storage, vault, language};
    InstantService service;
    FileBrowserStore store {service, storage};

    explicit World(int entries)
        : service(api, listingBody(entries),
                  QStringLiteral("2026-12-15 10:00:00 GET /health 200 0.4ms\n").repeated(1024 * 1024 / 42))
    {
    }
};

void listingIntoTreeModel(benchmark::State &state)
{
    World world(int(state.range(0)));
    FileTreeModel model(world.store);
    model.setConnection(QStringLiteral("c"));
    for (auto _ : state) {
        // waitFor drives the coroutine to its end, so each iteration covers the parse, the store
        // update and the model's reaction to it.
        QCoro::waitFor(world.store.navigateToPath(QStringLiteral("c"), QStringLiteral("/var/data")));
        benchmark::DoNotOptimize(model.rowCount());
    }
    // The row count is checked once after the loop, to confirm that the model really followed the
    // navigations it was timed on.
    if (model.rowCount() != state.range(0))
        state.SkipWithError("the model did not take every entry");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(listingIntoTreeModel)->Arg(20000)->Unit(benchmark::kMillisecond);

void treeModelRebuildOnly(benchmark::State &state)
{
    World world(int(state.range(0)));
    // The navigation happens once, outside the timed loop, so only the model rebuild is measured.
    QCoro::waitFor(world.store.navigateToPath(QStringLiteral("c"), {}));
    FileTreeModel model(world.store);
    model.setConnection(QStringLiteral("c"));
    for (auto _ : state) {
        model.rebuild();
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(treeModelRebuildOnly)->Arg(20000)->Unit(benchmark::kMillisecond);

void drawTree(benchmark::State &state)
{
    World world(int(state.range(0)));
    QCoro::waitFor(world.store.navigateToPath(QStringLiteral("c"), {}));
    WorkbenchLook look(world.language, world.themes, world.settings);
    FileTreeModel model(world.store);
    model.setConnection(QStringLiteral("c"));
    FileRowList list;
    list.setItemDelegate(new FileRowDelegate(look, true, false, &list));
    list.setModel(&model);
    list.resize(300, 800);
    list.show();
    // Showing and processing events before the loop keeps the first layout and polish out of the
    // timed paints.
    QCoreApplication::processEvents();
    for (auto _ : state) {
        // A fresh model as after a navigation, then one full paint of the list.
        model.rebuild();
        // grab renders the list into a pixmap, which forces one full paint through the delegate
        // per iteration.
        benchmark::DoNotOptimize(list.grab());
    }
}
BENCHMARK(drawTree)->Arg(20000)->Unit(benchmark::kMillisecond);

void openLargeFileFirstPart(benchmark::State &state)
{
    // Only ten listing entries, because here the cost under test is opening the file, not the
    // tree.
    World world(10);
    FileWorkspace workspace(
        {world.store, world.connections, world.language, world.themes, world.settings, nullptr, {}});
    workspace.resize(900, 700);
    workspace.show();
    int opened = 0;
    for (auto _ : state) {
        // Each iteration opens a new path, and the tabs are closed with timing paused, so every
        // timed open starts with no tabs.
        const QString path = QStringLiteral("/var/log/big-%1.log").arg(opened++);
        QCoro::waitFor(world.store.openFile(QStringLiteral("c"), path, QStringLiteral("big.log")));
        benchmark::DoNotOptimize(workspace.grab());
        state.PauseTiming();
        world.store.closeAllTabs();
        state.ResumeTiming();
    }
}
BENCHMARK(openLargeFileFirstPart)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // A platform that is already set is kept, and offscreen is used otherwise; this must happen
    // before the QApplication is built.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Initialize removes the benchmark's own flags from argc and argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
