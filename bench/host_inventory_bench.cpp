// The host inventory as one types into its search field: one filter pass over the connections, and the
// same pass followed by the list model taking the new rows (what the view then repaints is only the rows
// in view, so this is the part that grows with the number of hosts).
#include "i18n/LanguageStore.h"
#include "inventory/HostListModel.h"
#include "inventory/InventoryFilter.h"
#include "storage/MemoryKeyValueStorage.h"
#include "theme/AppSettingsStore.h"
#include "theme/ThemeStore.h"
#include "widgets/WorkbenchLook.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace brivane::client;

namespace {

QList<ConnectionRecord> hosts(int count)
{
    static const QString groups[] = {QStringLiteral("Production"), QStringLiteral("Staging"), QString(),
                                     QStringLiteral("Edge nodes"), QStringLiteral("Default group")};
    QList<ConnectionRecord> list;
    for (int i = 0; i < count; ++i) {
        ConnectionRecord connection;
        connection.id = QStringLiteral("conn-%1").arg(i);
        connection.name =
            QStringLiteral("node-%1.%2").arg(i).arg(i % 7 ? QStringLiteral("eu") : QStringLiteral("us"));
        connection.host = QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256);
        connection.username = i % 3 ? QStringLiteral("deploy") : QStringLiteral("root");
        connection.group = groups[i % 5];
        connection.status = ConnectionStatus(i % 4);
        list.append(connection);
    }
    return list;
}

// Matches the text of the fifth entry in the group list of hosts, so some hosts carry a group
// equal to this default label.
const QString kDefaultLabel = QStringLiteral("Default group");

// The search texts a person types on the way to "node-19", one keystroke at a time.
const QStringList kKeystrokes = {QStringLiteral("n"),      QStringLiteral("no"),    QStringLiteral("nod"),
                                 QStringLiteral("node"),   QStringLiteral("node-"), QStringLiteral("node-1"),
                                 QStringLiteral("node-19")};

// The keystrokes are cycled with step % 7, so successive iterations filter with different search
// texts instead of repeating one.
void filterPass(benchmark::State &state)
{
    const QList<ConnectionRecord> connections = hosts(int(state.range(0)));
    qsizetype step = 0;
    for (auto _ : state) {
        const QString &search = kKeystrokes.at(step++ % kKeystrokes.size());
        benchmark::DoNotOptimize(
            inventory::filterConnections(connections, {search, inventory::ALL_GROUPS}, kDefaultLabel));
    }
    // Every connection is counted per iteration, because a pass looks at all of them whatever the
    // search matches.
    state.SetItemsProcessed(state.iterations() * connections.size());
}
BENCHMARK(filterPass)->Arg(2000)->Unit(benchmark::kMicrosecond);

// Uses a fixed search and a fixed group, which measures the pass in which the group condition
// takes part.
void filterPassInAGroup(benchmark::State &state)
{
    const QList<ConnectionRecord> connections = hosts(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(inventory::filterConnections(
            connections, {QStringLiteral("deploy"), QStringLiteral("Production")}, kDefaultLabel));
    state.SetItemsProcessed(state.iterations() * connections.size());
}
BENCHMARK(filterPassInAGroup)->Arg(2000)->Unit(benchmark::kMicrosecond);

void filterAndResetModel(benchmark::State &state)
{
    // The look and the model are set up before the loop, so each iteration times only the filter
    // and the model taking the filtered rows.
    MemoryKeyValueStorage storage;
    LanguageStore language(storage, true);
    ThemeStore themes(storage);
    AppSettingsStore settings(storage);
    WorkbenchLook look(language, themes, settings);
    HostListModel model(look);
    const QList<ConnectionRecord> connections = hosts(int(state.range(0)));
    qsizetype step = 0;
    for (auto _ : state) {
        const QString &search = kKeystrokes.at(step++ % kKeystrokes.size());
        // Each keystroke hands the model a whole new list, which it takes as its full set of rows.
        model.setConnections(
            inventory::filterConnections(connections, {search, inventory::ALL_GROUPS}, kDefaultLabel));
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * connections.size());
}
BENCHMARK(filterAndResetModel)->Arg(2000)->Unit(benchmark::kMicrosecond);

void groupOptions(benchmark::State &state)
{
    const QList<ConnectionRecord> connections = hosts(int(state.range(0)));
    // The QLocale is built inside the loop, so its construction is part of the measured cost.
    for (auto _ : state)
        benchmark::DoNotOptimize(inventory::groupOptions(connections, QStringLiteral("All groups"),
                                                         kDefaultLabel, QLocale(QStringLiteral("en_US"))));
}
BENCHMARK(groupOptions)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // A core application is enough here because neither benchmark paints anything.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
