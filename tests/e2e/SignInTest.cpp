// Signing in to the real brivane-server from the desktop app: the button, the web page as a browser
// uses it, and the result arriving by the poll or by a corvane:// link handed over by a second launch.
#include "root/ApplicationRoot.h"
#include "root/ClientServices.h"
#include "root/DesktopClient.h"
#include "root/SignedInView.h"
#include "session/AccountStore.h"
#include "startup/DesktopHost.h"
#include "vault/SecretServiceStore.h"
#include "vault/SessionTokenStore.h"
#include "support/ServerProcess.h"
#include "support/ServiceClients.h"
#include "views/SignInScreen.h"
#include "window/MainWindow.h"

#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;
using brivane::server::testing::Browser;
using brivane::server::testing::ServerProcess;
using brivane::server::testing::TempDir;
using brivane::host::MainWindow;

namespace {

const std::string kCallback = "corvane://auth/callback";

struct Session
{
    std::unique_ptr<DesktopClient> client;
    QList<QUrl> opened;
    ClientServices &services() const { return *client->services(); }
};

BuildSettings settingsFor(const ServerProcess &server)
{
    BuildSettings build;
    build.edition = QStringLiteral("international");
    build.serverUrl = QString::fromStdString(server.apiUrl());
    build.webUrl = QStringLiteral("http://127.0.0.1:%1").arg(server.webPort());
    build.developmentBuild = true;
    return build;
}

// Each test starts as on a fresh machine: no sign-in kept in the keychain.
void forgetKeptSignIn()
{
    host::SessionTokenStore tokens({std::make_shared<host::SecretServiceStore>()});
    ASSERT_TRUE(tokens.clear().ok()) << "run under scripts/with-keyring";
}

// Runs the desktop host with the client against the server; `script` drives it once the window is up
// and closes the window when done.
int runApp(const ServerProcess &server, const QString &dataDir, Session &session,
           std::function<void(MainWindow &, Session &)> script, int pollIntervalMs = AccountStore::POLL_INTERVAL_MS)
{
    static char name[] = "brivane";
    static char *argv[] = {name, nullptr};
    int argc = 1;
    host::DesktopHostOptions options;
    options.openUrl = [&session](const QUrl &url) {
        session.opened.append(url);
        return true;
    };
    session.client = std::make_unique<DesktopClient>([](ClientServices &s) { return new SignedInView(s); }, dataDir,
                                                     settingsFor(server));
    session.client->onServicesCreated([pollIntervalMs](ClientServices &s) { s.account().setPollInterval(pollIntervalMs); });
    session.client->install(options);
    options.onStarted = [&](MainWindow &window, host::HostBridge &) {
        QTimer::singleShot(0, &window, [&] {
            script(window, session);
            window.close();
        });
    };
    return host::runDesktopHost(argc, argv, std::move(options));
}

// Presses the sign-in button and gives the request id of the page it opened in the browser.
std::string pressSignIn(MainWindow &window, Session &session)
{
    auto *screen = window.findChild<SignInScreen *>();
    EXPECT_NE(screen, nullptr) << "the sign-in screen is showing";
    auto *button = screen ? screen->findChild<QPushButton *>() : nullptr;
    EXPECT_NE(button, nullptr);
    if (!button)
        return {};
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !session.opened.isEmpty(); }, 5000));
    if (session.opened.isEmpty())
        return {};
    return QUrlQuery(session.opened.last()).queryItemValue(QStringLiteral("request_id")).toStdString();
}

// What a person does in the browser: open the page, create an account, and get sent to the app's link.
std::string createAccountInBrowser(const ServerProcess &server, const std::string &requestId, const std::string &email)
{
    Browser browser(server.webPort());
    const auto page = browser.get("/desktop-auth?redirect=" + server::testing::urlEncode(kCallback) +
                                  "&request_id=" + requestId + "&mode=signup");
    EXPECT_EQ(page.status, 200);
    const auto done = browser.postForm("/desktop-auth", {{"csrf_token", Browser::csrfField(page.body)},
                                                         {"mode", "signup"},
                                                         {"redirect", kCallback},
                                                         {"request_id", requestId},
                                                         {"email", email},
                                                         {"display_name", "Ops Person"},
                                                         {"password", "a long passphrase 1"}});
    EXPECT_EQ(done.status, 302);
    return done.header("location");
}

} // namespace

TEST(SignInEndToEnd, ThePollSignsInAndARestartStaysSignedIn)
{
    forgetKeptSignIn();
    auto server = ServerProcess::start();
    ASSERT_NE(server, nullptr);
    TempDir data;
    const QString dataDir = QString::fromStdString(data.path().string());

    Session first;
    EXPECT_EQ(runApp(*server, dataDir, first, [&](MainWindow &window, Session &session) {
                  const std::string requestId = pressSignIn(window, session);
                  ASSERT_FALSE(requestId.empty());
                  EXPECT_EQ(session.opened.last().path(), QStringLiteral("/desktop-auth"));
                  const std::string location = createAccountInBrowser(*server, requestId, "poll@example.com");
                  EXPECT_EQ(location.rfind(kCallback, 0), 0u);
                  ASSERT_TRUE(QTest::qWaitFor([&] { return session.services().account().state().isAuthenticated; }, 10000));
                  EXPECT_EQ(session.services().account().state().user->email(), QStringLiteral("poll@example.com"));
                  EXPECT_NE(window.findChild<SignedInView *>(), nullptr);
              }),
              0);

    // The token rests in the keychain only, never in the client's storage file.
    QFile storage(QDir(dataDir).filePath(QStringLiteral("client.sqlite")));
    ASSERT_TRUE(storage.open(QIODevice::ReadOnly));
    const QByteArray bytes = storage.readAll();
    EXPECT_FALSE(bytes.contains("corvane_access_token"));

    Session second;
    EXPECT_EQ(runApp(*server, dataDir, second, [&](MainWindow &window, Session &session) {
                  EXPECT_TRUE(session.services().account().state().isAuthenticated) << "signed in at start";
                  EXPECT_NE(window.findChild<SignedInView *>(), nullptr);
                  ASSERT_TRUE(QTest::qWaitFor([&] { return !session.services().account().state().loading; }, 5000));
                  EXPECT_TRUE(session.services().account().state().isAuthenticated) << "the service accepts the kept token";
                  EXPECT_EQ(session.services().account().state().user->displayName(), QStringLiteral("Ops Person"));
              }),
              0);
}

TEST(SignInEndToEnd, CallbackLinkFromASecondLaunchSignsIn)
{
    forgetKeptSignIn();
    auto server = ServerProcess::start();
    ASSERT_NE(server, nullptr);
    TempDir data;

    Session session;
    // A poll that waits ten minutes between attempts leaves the link as the only way in.
    EXPECT_EQ(runApp(*server, QString::fromStdString(data.path().string()), session,
                     [&](MainWindow &window, Session &s) {
                         const std::string requestId = pressSignIn(window, s);
                         ASSERT_FALSE(requestId.empty());
                         const std::string location = createAccountInBrowser(*server, requestId, "link@example.com");
                         ASSERT_EQ(location.rfind(kCallback, 0), 0u);

                         QProcess second;
                         second.start(QStringLiteral(BRIVANE_EXECUTABLE), {QString::fromStdString(location)});
                         ASSERT_TRUE(second.waitForStarted(5000));
                         // The running instance must keep serving while the second launch hands over.
                         ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 10000));
                         EXPECT_EQ(second.exitCode(), 0);
                         ASSERT_TRUE(QTest::qWaitFor([&] { return s.services().account().state().isAuthenticated; }, 5000));
                         EXPECT_EQ(s.services().account().state().user->email(), QStringLiteral("link@example.com"));
                     },
                     600000),
              0);
}

TEST(SignInEndToEnd, LinkWithoutAPendingHandoffChangesNothing)
{
    forgetKeptSignIn();
    auto server = ServerProcess::start();
    ASSERT_NE(server, nullptr);
    TempDir data;
    Session session;
    EXPECT_EQ(runApp(*server, QString::fromStdString(data.path().string()), session, [&](MainWindow &, Session &s) {
                  QProcess second;
                  second.start(QStringLiteral(BRIVANE_EXECUTABLE), {QStringLiteral("corvane://auth/callback?token=forged&email=x@y")});
                  ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 10000));
                  QTest::qWait(200);
                  EXPECT_FALSE(s.services().account().state().isAuthenticated);
              }),
              0);
}
