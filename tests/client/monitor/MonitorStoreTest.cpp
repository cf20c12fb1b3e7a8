// The monitor store against a source whose answers the test releases one by one, in any order: which
// answers reach the screen, when requests start, and what a failed or partial answer leaves shown. One
// case goes through the real service call against a fake service.
#include "store/MonitorStore.h"

#include "client/connections/InventoryHarness.h"
#include "i18n/LanguageStore.h"
#include "snapshot/MonitorFormat.h"
#include "store/MonitorSource.h"
#include "theme/ThemePalettes.h"

#include <QJsonArray>
#include <QTest>
#include <QUrlQuery>
#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;
using namespace std::chrono_literals;

namespace {

// One pending request: the asking coroutine waits on released, and release stores the answer first
// so it is already set when the waiter resumes.
class Gate : public QObject
{
    Q_OBJECT
public:
    void release(const ApiEnvelope &envelope)
    {
        answer = envelope;
        Q_EMIT released();
    }
    ApiEnvelope answer;
Q_SIGNALS:
    void released();
};

// Every request waits until the test answers it.
struct HeldSource : MonitorSource
{
    struct Call
    {
        QString connectionId;
        std::shared_ptr<Gate> gate;
    };
    // Every request in the order it was made; the index is how answer() and the tests pick one.
    QList<Call> calls;

    QCoro::Task<ApiEnvelope> snapshot(QString connectionId) override
    {
        // Shared between the call list and the coroutine frame, so the gate lives until both are
        // done with it.
        auto gate = std::make_shared<Gate>();
        calls.append({connectionId, gate});
        // Suspends until the test releases this gate, which lets requests be answered in any
        // order.
        co_await qCoro(gate.get(), &Gate::released);
        co_return gate->answer;
    }
    void answer(int call, const ApiEnvelope &envelope)
    {
        calls[call].gate->release(envelope);
        // Runs pending events so the store's own continuation handles the answer before the test
        // reads its state.
        QCoreApplication::processEvents();
    }
};

// A successful envelope with a hostname and memory percentage; tests tell answers apart by
// hostname.
ApiEnvelope figures(const QString &hostname, double memory = 40)
{
    return {ApiEnvelope::SUCCESS, QStringLiteral("ok"),
            QJsonObject {{"hostname", hostname}, {"memoryUsedPercent", memory}}};
}

ApiEnvelope failure(const QString &info)
{
    // An error envelope with no data; an empty info exercises the store's fallback message.
    return {QStringLiteral("MONITOR_COLLECT_FAILED"), info};
}

struct MonitorStoreTest : ::testing::Test
{
    test::InventoryHarness harness;
    HeldSource source;
    // The time the store's now hook returns; tests move it to tell one snapshot's takenAt from
    // another.
    QDateTime clock = QDateTime(QDate(2026, 3, 1), QTime(9, 30, 5));
    std::unique_ptr<MonitorStore> store;

    MonitorStoreTest()
    {
        harness.client.session->setAccessToken(QStringLiteral("token"));
        // Two hosts up and one down; web is selected before any store exists, so start() asks
        // about web.
        harness.load({{"web", "web-prod", "10.0.0.5", "deploy", ConnectionStatus::CONNECTED},
                      {"db", "db-replica", "10.0.0.6", "postgres", ConnectionStatus::CONNECTED},
                      {"cold", "cold", "10.0.0.7", "ops", ConnectionStatus::DISCONNECTED}});
        harness.store->selectConnection(QStringLiteral("web"));
    }
    // Builds the store over the held source and the harness; a short interval is passed only where
    // timed polls are under test.
    MonitorStore &make(std::chrono::milliseconds interval = MonitorStore::POLL_INTERVAL)
    {
        MonitorStore::Options options;
        options.pollInterval = interval;
        options.now = [this] { return clock; };
        store = std::make_unique<MonitorStore>(source, *harness.store, *harness.client.language, options);
        return *store;
    }
    std::optional<QString> hostname() const
    {
        // Empty both when nothing is shown and when the shown snapshot has no hostname.
        return store->state().snapshot ? store->state().snapshot->hostname : std::nullopt;
    }
    QString t(const char *key) const { return harness.client.language->t(QString::fromLatin1(key)); }
};

} // namespace

TEST_F(MonitorStoreTest, OnlyAnswersForTheShownHostThatAreNewerThanTheShownOneReachTheScreen)
{
    make().start();
    // start() sends one request at once and reports loading until an answer lands.
    ASSERT_EQ(source.calls.size(), 1);
    EXPECT_TRUE(store->state().loading);

    // web → db → web: three requests out at once, one per switch.
    harness.store->selectConnection(QStringLiteral("db"));
    // Switching host drops the previous host's figures at once rather than showing them under the
    // new one.
    EXPECT_FALSE(store->state().snapshot) << "another host starts empty";
    harness.store->selectConnection(QStringLiteral("web"));
    ASSERT_EQ(source.calls.size(), 3);
    EXPECT_EQ(source.calls[1].connectionId, QStringLiteral("db"));
    EXPECT_EQ(source.calls[2].connectionId, QStringLiteral("web"));

    // db's answer arrives while web is shown; web's newest answer arrives before its first one.
    source.answer(1, figures(QStringLiteral("db-host")));
    // db's answer is for a host no longer shown, so it is dropped.
    EXPECT_FALSE(store->state().snapshot);
    source.answer(2, figures(QStringLiteral("web-now")));
    EXPECT_EQ(hostname(), QStringLiteral("web-now"));
    EXPECT_FALSE(store->state().loading);
    // Call 0 went out before call 2, so its answer is older than what is shown and is dropped even
    // though it arrives last.
    source.answer(0, figures(QStringLiteral("web-before")));
    EXPECT_EQ(hostname(), QStringLiteral("web-now"));

    // An answer that comes after the host went down is not shown either.
    store->refresh();
    ASSERT_EQ(source.calls.size(), 4);
    // Disconnecting clears the figures and sets the connect-first message while call 3 is still
    // out.
    ASSERT_TRUE(QCoro::waitFor(harness.store->disconnect(QStringLiteral("web"))));
    EXPECT_FALSE(store->state().snapshot);
    EXPECT_EQ(store->state().error, t("serviceMonitorConnectFirst"));
    // The late answer neither brings figures back nor clears the message.
    source.answer(3, figures(QStringLiteral("web-late")));
    EXPECT_FALSE(store->state().snapshot);
    EXPECT_EQ(store->state().error, t("serviceMonitorConnectFirst"));
}

TEST_F(MonitorStoreTest, PollsWaitForTheRequestOutAndStopWhenTheHostIsNotConnected)
{
    // A 40 ms interval so several poll times pass within the waits below.
    make(40ms).start();
    ASSERT_EQ(source.calls.size(), 1);
    EXPECT_TRUE(store->polling());
    // Several intervals pass while the first request is out: no second one starts, neither by refresh nor
    // by the panel going out of sight and back.
    QTest::qWait(200);
    // The 200 ms wait was five intervals; neither those, nor refresh, nor a stop/start pair send a
    // second request while call 0 is out.
    store->refresh();
    store->stop();
    store->start();
    EXPECT_EQ(source.calls.size(), 1);
    source.answer(0, figures(QStringLiteral("web")));
    // Only after the answer does the next poll go out, one interval later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return source.calls.size() == 2; }, 2000));
    // 120 ms is three intervals with call 1 still unanswered, so the count stays at 2.
    QTest::qWait(120);
    EXPECT_EQ(source.calls.size(), 2);

    // Going down stops polling; nothing is asked until the host is back, and then at once.
    ASSERT_TRUE(QCoro::waitFor(harness.store->disconnect(QStringLiteral("web"))));
    EXPECT_FALSE(store->polling());
    // Answering the request that was out when the host went down schedules no further poll.
    source.answer(1, figures(QStringLiteral("web")));
    QTest::qWait(150);
    EXPECT_EQ(source.calls.size(), 2);
    ASSERT_TRUE(QCoro::waitFor(harness.store->connect(QStringLiteral("web"))));
    // Reconnecting asks at once, without waiting for an interval.
    EXPECT_EQ(source.calls.size(), 3);
    EXPECT_TRUE(store->polling());

    store->stop();
    // After stop(), an arriving answer does not restart polling.
    source.answer(2, figures(QStringLiteral("web")));
    QTest::qWait(150);
    EXPECT_EQ(source.calls.size(), 3);
    EXPECT_FALSE(store->polling());
}

TEST_F(MonitorStoreTest, WithoutAConnectedHostNothingIsAsked)
{
    // No host selected: start() sends nothing and sets no error.
    harness.store->selectConnection(std::nullopt);
    make().start();
    EXPECT_TRUE(source.calls.isEmpty());
    EXPECT_FALSE(store->polling());
    EXPECT_TRUE(store->state().error.isEmpty());

    // A selected but disconnected host gets the connect-first message instead of a request.
    harness.store->selectConnection(QStringLiteral("cold"));
    EXPECT_TRUE(source.calls.isEmpty());
    EXPECT_EQ(store->state().error, t("serviceMonitorConnectFirst"));
    EXPECT_FALSE(store->polling());

    // The message follows a change of language at once.
    const QString english = store->state().error;
    // The shown error follows the current language, so switching changes it without any new
    // request.
    harness.client.language->setLanguage(QStringLiteral("zh-CN"));
    EXPECT_EQ(store->state().error, t("serviceMonitorConnectFirst"));
    EXPECT_NE(store->state().error, english);
}

TEST_F(MonitorStoreTest, AFailureKeepsTheLastFiguresAndSaysWhy)
{
    make().start();
    source.answer(0, figures(QStringLiteral("web")));
    // takenAt comes from the now hook, not from the service.
    EXPECT_EQ(store->state().snapshot->takenAt, clock);

    const QDateTime first = clock;
    clock = clock.addSecs(10);
    store->refresh();
    // A failure shows the service's info as given and leaves the earlier snapshot, with its
    // earlier takenAt, on screen.
    source.answer(
        1, failure(QStringLiteral("Failed to collect monitoring data: the host did not answer in time")));
    EXPECT_EQ(store->state().error,
              QStringLiteral("Failed to collect monitoring data: the host did not answer in time"));
    EXPECT_EQ(hostname(), QStringLiteral("web"));
    EXPECT_EQ(store->state().snapshot->takenAt, first) << "the figures on screen are still the first ones";

    store->refresh();
    // refresh clears the error as soon as the request goes out, before any answer.
    EXPECT_TRUE(store->state().error.isEmpty()) << "a new request clears the error";
    source.answer(2, failure(QString()));
    // With an empty info the translated collect-failed text is shown instead.
    EXPECT_EQ(store->state().error, t("serviceMonitorCollectFailed"));

    store->refresh();
    source.answer(3, figures(QStringLiteral("web"), 55));
    EXPECT_TRUE(store->state().error.isEmpty());
    // A success replaces the figures, takes the moved clock and clears the error.
    EXPECT_EQ(store->state().snapshot->memoryUsedPercent, 55);
    EXPECT_EQ(store->state().snapshot->takenAt, clock);
}

TEST(MonitorSnapshotTest, FiguresTheHostDidNotGiveStayMissing)
{
    const QJsonObject data {
        {"hostname", "   "},
        {"os", "Debian GNU/Linux 12"},
        {"cpuCores", 4},
        {"memoryUsedPercent", "lots"},
        {"diskUsedGb", 0},
        {"topProcesses",
         QJsonArray {QJsonObject {{"pid", 812}, {"command", "postgres"}, {"cpuPercent", 12.5}},
                     QJsonObject {{"pid", 9}, {"command", "kworker"}, {"memoryPercent", 0.1}}}},
    };
    // A blank hostname and a non-numeric memoryUsedPercent become nullopt just like absent keys,
    // while diskUsedGb 0 stays a figure.
    const MonitorSnapshot snapshot = MonitorSnapshot::fromService(data, {});
    EXPECT_EQ(snapshot.hostname, std::nullopt);
    EXPECT_EQ(snapshot.os, QStringLiteral("Debian GNU/Linux 12"));
    EXPECT_EQ(snapshot.cpuCores, 4);
    EXPECT_EQ(snapshot.memoryUsedPercent, std::nullopt);
    EXPECT_EQ(snapshot.diskUsedGb, 0.0) << "a zero the host gave is a figure";
    EXPECT_EQ(snapshot.diskTotalGb, std::nullopt);
    EXPECT_EQ(snapshot.uptime, std::nullopt);
    ASSERT_EQ(snapshot.topProcesses.size(), 2);
    // Each process keeps only the percentages the host gave; the other one stays nullopt.
    EXPECT_EQ(snapshot.topProcesses[0], (MonitorProcess {812, "postgres", 12.5, std::nullopt}));
    EXPECT_EQ(snapshot.topProcesses[1], (MonitorProcess {9, "kworker", std::nullopt, 0.1}));
}

TEST(MonitorFormatTest, SizesPercentagesAndGaugeColours)
{
    namespace format = monitorFormat;
    const struct
    {
        std::optional<double> megabytes;
        const char *shown;
    } memory[] = {{2048, "2.0 GB"},    {1024, "1.0 GB"}, {512.4, "512 MB"},
                  {1023.6, "1024 MB"}, {0, "-"},         {std::nullopt, "-"}};
    // From 1024 MB up the value shows in GB with one decimal, below that in whole MB, so 1023.6
    // rounds to 1024 MB yet stays in MB; zero and missing both show -.
    for (const auto &row : memory)
        EXPECT_EQ(format::memory(row.megabytes), QLatin1String(row.shown)) << row.shown;
    EXPECT_EQ(format::disk(45.2), QStringLiteral("45.2 GB"));
    // Zero disk shows - here, although the snapshot keeps a zero as a figure.
    EXPECT_EQ(format::disk(0), QStringLiteral("-"));
    // Whole-number percent, rounded: 69.6 shows 70%.
    EXPECT_EQ(format::percent(69.6), QStringLiteral("70%"));
    EXPECT_EQ(format::percent(std::nullopt), QStringLiteral("-"));
    // Process percentages keep one decimal.
    EXPECT_EQ(format::processPercent(12.5), QStringLiteral("12.5%"));

    const ThemeColors &colors = findTheme(u"light")->colors;
    const struct
    {
        std::optional<double> percent;
        QColor colour;
    } gauges[] = {{69.9, colors.accent.color}, {70, format::RAISED}, {84.9, format::RAISED},
                  {85, format::HIGH},          {100, format::HIGH},  {std::nullopt, colors.textDim.color}};
    // Bands: below 70 takes the theme accent, 70 up to 85 RAISED, 85 and over HIGH, and missing
    // textDim; the rows sit on each boundary.
    for (const auto &row : gauges)
        EXPECT_EQ(format::gaugeColor(row.percent, colors), row.colour) << row.percent.value_or(-1);
    // The fill is clamped to 0–100, and missing counts as 0.
    EXPECT_EQ(format::gaugeFill(120), 100);
    EXPECT_EQ(format::gaugeFill(-3), 0);
    EXPECT_EQ(format::gaugeFill(std::nullopt), 0);
}

TEST(ServiceMonitorSourceTest, AsksTheServiceForTheConnectionsFigures)
{
    test::InventoryHarness harness;
    harness.client.session->setAccessToken(QStringLiteral("token"));
    // The fake service answers at the real ServiceMonitorSource::PATH, and the test then checks
    // the recorded request.
    harness.service.on(
        "GET", ServiceMonitorSource::PATH,
        test::answer(QJsonObject {{"hostname", "web-1"}, {"loadAverage", "0.52, 0.41, 0.30"}}));
    ServiceMonitorSource source(*harness.client.api);
    const ApiEnvelope envelope = QCoro::waitFor(source.snapshot(QStringLiteral("web")));
    ASSERT_TRUE(envelope.ok());
    // The connection id travels as a query parameter and the session token as a bearer header.
    EXPECT_EQ(QUrlQuery(harness.service.requests.last().query).queryItemValue("connectionId"),
              QStringLiteral("web"));
    EXPECT_EQ(harness.service.requests.last().authorization, QByteArray("Bearer token"));
    EXPECT_EQ(MonitorSnapshot::fromService(envelope.data.toObject(), {}).loadAverage,
              QStringLiteral("0.52, 0.41, 0.30"));
}

#include "MonitorStoreTest.moc"
