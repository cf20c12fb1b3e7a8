// Start-up and vault costs of the desktop host: decompressing embedded files, materialising the
// build context, and the aggregate vault's codec at a realistic and a large number of connections.
#include "assets/AssetTable.h"
#include "startup/AppContext.h"
#include "vault/AggregateVaultCodec.h"

#include <benchmark/benchmark.h>

using namespace brivane::host;

// Reads the embedded logo through the built-in table on every iteration, so the measured cost
// includes decompressing it.
static void readLogo(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(AssetTable::builtIn().read("/logo.png"));
}
BENCHMARK(readLogo);

static void materializeContext(benchmark::State &state)
{
    // The config is fetched once outside the loop, so only the materialisation is timed.
    const QByteArray config = builtInAppConfig();
    for (auto _ : state)
        benchmark::DoNotOptimize(materializeAppContext(config, AssetTable::builtIn()));
}
BENCHMARK(materializeContext);

// Each entry holds a 3,200-character private key and an empty password under the keys connection-0
// up to connection-(count - 1), so 1,000 entries make a vault of over 3.2 million characters.
static CredentialMap credentials(int count)
{
    CredentialMap map;
    for (int i = 0; i < count; ++i)
        map.insert(QStringLiteral("connection-%1").arg(i),
                   QStringLiteral(R"({"authType":2,"password":"","privateKey":"%1"})").arg(QString(3200, QLatin1Char('k'))));
    return map;
}

static void parseVault(benchmark::State &state)
{
    const QByteArray text = serializeAggregateVault(credentials(int(state.range(0))));
    for (auto _ : state) {
        // The UTF-8 decode sits inside the loop, so it is timed together with the parse.
        auto decoded = decodeUtf8(text);
        benchmark::DoNotOptimize(parseAggregateVault(text));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(parseVault)->Arg(20)->Arg(1000);

static void serializeVault(benchmark::State &state)
{
    const CredentialMap map = credentials(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(serializeAggregateVault(map));
}
BENCHMARK(serializeVault)->Arg(20)->Arg(1000);
