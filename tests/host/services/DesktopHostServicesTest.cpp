// The services as the running application wires them: a real host event loop, and real second
// launches of the brivane executable.
#include "bridge/HostBridge.h"
#include "services/InstanceSocketPath.h"
#include "startup/AppContext.h"
#include "startup/DesktopHost.h"
#include "support/MemoryKeyringStore.h"
#include "window/MainWindow.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace brivane::host;

namespace {

// A 60 s limit after which a hung test closes its own window.
constexpr int GIVE_UP_MS = 60000;

// Runs a whole host in this process, as main() would, with an in-memory keychain.
int runHost(const QStringList &arguments, DesktopHostOptions options)
{
    std::vector<QByteArray> storage {"brivane-test"};
    for (const QString &argument : arguments)
        storage.push_back(argument.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &text : storage)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    int argc = int(storage.size());
    options.keyringStores = {std::make_shared<brivane::test::MemoryKeyringStore>()};
    auto started = std::move(options.onStarted);
    options.onStarted = [started](MainWindow &window, HostBridge &bridge) {
        // The timer is parented to the window, so it is dropped with it. If it fires, it records a
        // failure and closes the window so the loop ends.
        QTimer::singleShot(GIVE_UP_MS, &window, [window = &window] {
            ADD_FAILURE() << "gave up waiting";
            window->close();
        });
        started(window, bridge);
    };
    return runDesktopHost(argc, argv.data(), std::move(options));
}

class DesktopHostServicesTest : public ::testing::Test
{
protected:
    // Points XDG_RUNTIME_DIR at a private temporary folder, so instanceSocketPath resolves inside
    // it. TearDown restores the old value.
    void SetUp() override
    {
        // A private runtime folder: the instance socket is this test's alone.
        ASSERT_TRUE(runtime.isValid());
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        auto path = instanceSocketPath();
        ASSERT_TRUE(path.ok()) << path.error().toStdString();
        socketPath = *path;
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", savedRuntime); }

    // A connection within 1 s means some process is listening on this test's instance socket.
    bool instanceAnswers() const
    {
        QLocalSocket probe;
        probe.connectToServer(socketPath);
        return probe.waitForConnected(1000);
    }

    QTemporaryDir runtime {QDir::tempPath() + "/brivane-host-XXXXXX"};
    QByteArray savedRuntime;
    QString socketPath;
};

// Returns a failed call's error text as a string value, so a mismatch shows the reason.
QJsonValue currentLinks(HostBridge &bridge)
{
    auto result = bridge.invoke(QStringLiteral("deep_link.get_current"));
    return result ? *result : QJsonValue(result.error());
}

TEST_F(DesktopHostServicesTest, LaterLaunchesHandTheirLinksToTheRunningInstanceAndExit)
{
    QJsonValue atLaunch, afterLinks, afterBareLaunch;
    QList<QPair<QString, QJsonValue>> events;
    int eventsBeforeBareLaunch = -1;
    int linkLaunchExit = -1, bareLaunchExit = -1;

    MainWindow *window = nullptr;
    HostBridge *bridge = nullptr;
    // Starts the built executable with the given arguments, in a QProcess owned by the window. A
    // crash reports -2, and the process is deleted after its handler runs.
    const auto launch = [&](const QStringList &arguments, std::function<void(int)> done) {
        auto *process = new QProcess(window);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        QObject::connect(process, &QProcess::finished, window,
                         [process, done](int code, QProcess::ExitStatus status) {
                             done(status == QProcess::NormalExit ? code : -2);
                             process->deleteLater();
                         });
        process->start(QStringLiteral(BRIVANE_EXECUTABLE), arguments);
    };

    DesktopHostOptions options;
    options.onStarted = [&](MainWindow &startedWindow, HostBridge &startedBridge) {
        window = &startedWindow;
        bridge = &startedBridge;
        atLaunch = currentLinks(*bridge);
        // The window is the connection context, so the handler is dropped together with the
        // window.
        QObject::connect(bridge, &HostBridge::hostEvent, window,
                         [&](const QString &name, const QJsonValue &payload) {
                             events.append({name, payload});
                         });
        // The first child passes two links. When it exits, the state is recorded and a second
        // child with no arguments is started. Its exit closes the window, which ends runHost.
        launch({"corvane://auth/callback?token=x", "corvane://second"}, [&](int code) {
            linkLaunchExit = code;
            afterLinks = currentLinks(*bridge);
            eventsBeforeBareLaunch = int(events.size());
            launch({}, [&](int code) {
                bareLaunchExit = code;
                afterBareLaunch = currentLinks(*bridge);
                window->close();
            });
        });
    };
    EXPECT_EQ(runHost({"corvane://launch"}, std::move(options)), 0);

    EXPECT_EQ(atLaunch, QJsonArray({"corvane://launch"}));
    EXPECT_EQ(linkLaunchExit, 0);
    const QJsonArray delivered {"corvane://auth/callback?token=x", "corvane://second"};
    // Exactly one event must be seen by the time the link-carrying child has exited, so the
    // handover completes before that child ends.
    ASSERT_EQ(eventsBeforeBareLaunch, 1) << "the links had not arrived when the second launch ended";
    EXPECT_EQ(events[0].first, "deep_link.new_links");
    EXPECT_EQ(events[0].second, delivered);
    EXPECT_EQ(afterLinks, delivered);
    // A launch without links brings the window forward and changes nothing else.
    EXPECT_EQ(bareLaunchExit, 0);
    EXPECT_EQ(events.size(), 1);
    EXPECT_EQ(afterBareLaunch, delivered);
}

TEST_F(DesktopHostServicesTest, OperationsOutsideThePermissionSetAreRefusedAndChangeNothing)
{
    // Both results start as successes, so a later failure can only come from the invokes.
    brivane::Result<QJsonValue> exitAnswer = QJsonValue(), registerAnswer = QJsonValue();
    QJsonValue linksAfter;
    bool loopKeptRunning = false;

    DesktopHostOptions options;
    options.onStarted = [&](MainWindow &window, HostBridge &bridge) {
        // The zero-delay timer runs the calls once the event loop is running.
        QTimer::singleShot(0, &window, [&, window = &window, bridge = &bridge] {
            exitAnswer = bridge->invoke(QStringLiteral("process.exit"));
            registerAnswer = bridge->invoke(QStringLiteral("deep_link.register"), {{"scheme", "corvane"}});
            linksAfter = currentLinks(*bridge);
            // Had the exit run, the loop would end before this timer fires.
            QTimer::singleShot(50, window, [&, window] {
                loopKeptRunning = window->isVisible();
                window->close();
            });
        });
    };
    EXPECT_EQ(runHost({"corvane://launch"}, std::move(options)), 0);

    ASSERT_FALSE(exitAnswer.ok());
    EXPECT_TRUE(exitAnswer.error().contains("not in the window's permission set"))
        << exitAnswer.error().toStdString();
    ASSERT_FALSE(registerAnswer.ok());
    EXPECT_TRUE(registerAnswer.error().contains("not in the window's permission set"));
    EXPECT_EQ(linksAfter, QJsonArray({"corvane://launch"}));
    EXPECT_TRUE(loopKeptRunning);
}

TEST_F(DesktopHostServicesTest, RelaunchStartsTheOwnExecutableAfterLettingGoOfTheInstanceAndEndsTheLoop)
{
    QString ownExecutable, startedProgram;
    QStringList startedArguments {"unset"};
    bool instanceStillAnsweredAtStart = true, windowsClosed = false;
    // Starts as a failure, so ok() proves that process.relaunch ran and succeeded.
    brivane::Result<QJsonValue> answer = brivane::fail("not called");

    DesktopHostOptions options;
    // Replaces the real process start, recording the program and arguments. It probes the socket
    // at that moment, which must already be released.
    options.startDetached = [&](const QString &program, const QStringList &arguments) {
        startedProgram = program;
        startedArguments = arguments;
        // The new process must become the instance, not hand itself over to this one.
        instanceStillAnsweredAtStart = instanceAnswers();
        return true;
    };
    options.onStarted = [&](MainWindow &window, HostBridge &bridge) {
        ownExecutable = QCoreApplication::applicationFilePath();
        // Records that the relaunch closed every window on the way to ending the loop.
        QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&] { windowsClosed = true; });
        QTimer::singleShot(0, &window, [&answer, bridge = &bridge] {
            answer = bridge->invoke(QStringLiteral("process.relaunch"));
        });
    };
    EXPECT_EQ(runHost({}, std::move(options)), 0);

    ASSERT_TRUE(answer.ok()) << answer.error().toStdString();
    EXPECT_EQ(startedProgram, ownExecutable);
    EXPECT_TRUE(startedArguments.isEmpty());
    EXPECT_FALSE(instanceStillAnsweredAtStart);
    EXPECT_TRUE(windowsClosed);
}

TEST_F(DesktopHostServicesTest, RelaunchThatCannotStartKeepsTheApplicationRunningAndAnswering)
{
    brivane::Result<QJsonValue> answer = QJsonValue();
    bool answersAfter = false, loopKeptRunning = false;

    DesktopHostOptions options;
    // The start fails. The tests expect the error text, a socket that still answers, and a window
    // that is still visible 50 ms later.
    options.startDetached = [](const QString &, const QStringList &) { return false; };
    options.onStarted = [&](MainWindow &window, HostBridge &bridge) {
        QTimer::singleShot(0, &window, [&, window = &window, bridge = &bridge] {
            answer = bridge->invoke(QStringLiteral("process.relaunch"));
            answersAfter = instanceAnswers();
            QTimer::singleShot(50, window, [&, window] {
                loopKeptRunning = window->isVisible();
                window->close();
            });
        });
    };
    EXPECT_EQ(runHost({}, std::move(options)), 0);

    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "the application could not be started again");
    EXPECT_TRUE(answersAfter);
    EXPECT_TRUE(loopKeptRunning);
}

// Without the fixture: the child ends with _Exit and would leave its runtime folder behind.
TEST(DesktopHostStartupHookTest, AServiceThatCannotBeRegisteredInTheStartupHookEndsStartUp)
{
    // Threadsafe style re-executes the test binary and runs only this test in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QJsonObject config = QJsonDocument::fromJson(builtInAppConfig()).object();
    // The updater endpoint is plain http, which the startup hook rejects. The braces in the
    // expected message are escaped because EXPECT_EXIT matches stderr as a regular expression.
    config.insert("updater",
                  QJsonObject {{"active", false},
                               {"endpoints", QJsonArray {"http://updates.example.org/{{target}}"}},
                               {"pubkey", ""}});
    DesktopHostOptions options;
    options.appConfig = QJsonDocument(config).toJson();
    // Single-instance handling is off, since this test runs without the fixture's private runtime
    // folder.
    options.singleInstance = false;
    // If start-up gets this far, the window closes at once so the loop cannot hang.
    options.onStarted = [](MainWindow &window, HostBridge &) { window.close(); };
    EXPECT_EXIT(runHost({}, options), ::testing::ExitedWithCode(RUN_FAILURE_EXIT_STATUS),
                "running the application failed: error encountered during setup hook: update endpoint "
                "http://updates.example.org/\\{\\{target\\}\\} is not an https URL");
}

} // namespace
