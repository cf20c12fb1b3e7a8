// Signing in to the real brivane-server from the desktop app: the button, the web page as a browser
// uses it, and the one-time code arriving in a corvane:// link handed over by a second launch (or pasted
// by hand), which the app trades with its proof key for the sign-in.
#include "ClientBuild.h"
#include "root/ApplicationRoot.h"
#include "root/ClientServices.h"
#include "root/DesktopClient.h"
#include "root/SignedInView.h"
#include "session/AccountStore.h"
#include "startup/DesktopHost.h"
#include "support/ServerProcess.h"
#include "support/ServiceClients.h"
#include "vault/SecretServiceStore.h"
#include "vault/SessionTokenStore.h"
#include "views/HandoffLinkHelp.h"
#include "views/SignInScreen.h"
#include "window/MainWindow.h"

#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;
using brivane::host::MainWindow;
using brivane::server::testing::Browser;
using brivane::server::testing::DesktopHandoff;
using brivane::server::testing::queryOf;
using brivane::server::testing::ServerProcess;
using brivane::server::testing::TempDir;

namespace {

// The app's callback link. The browser form posts it as the redirect, and the first test requires
// the returned link to start with it.
const std::string kCallback = "corvane://auth/callback";

// One run of the app: its client, plus every URL the app asked the host to open, in order.
struct Session
{
    std::unique_ptr<DesktopClient> client;
    QList<QUrl> opened;
    // Valid only once runApp has created the client and it has built its services.
    ClientServices &services() const { return *client->services(); }
};

// Each test starts as on a fresh machine: no sign-in kept in the keychain.
void forgetKeptSignIn()
{
    // Clears the session tokens kept in the system secret service. This needs a running keyring,
    // which is what the failure message points to.
    host::SessionTokenStore tokens({std::make_shared<host::SecretServiceStore>()});
    ASSERT_TRUE(tokens.clear().ok()) << "run under scripts/with-keyring";
}

// Runs the desktop host with the client against the server; `script` drives it once the window is up
// and closes the window when done.
int runApp(const ServerProcess &server, const QString &dataDir, Session &session,
           std::function<void(MainWindow &, Session &)> script, int pollIntervalMs = AccountStore::POLL_INTERVAL_MS)
{
    // Static, writable storage for a one-entry argv ending in null, as a program's argv is laid
    // out.
    static char name[] = "brivane";
    static char *argv[] = {name, nullptr};
    int argc = 1;
    host::DesktopHostOptions options;
    // Nothing is launched: each URL is recorded in the session and reported as opened, so
    // pressSignIn can read back the sign-in page.
    options.openUrl = [&session](const QUrl &url) {
        session.opened.append(url);
        return true;
    };
    session.client = std::make_unique<DesktopClient>([](ClientServices &s) { return new SignedInView(s); }, dataDir,
                                                     test::clientBuildFor(server));
    // Sets the poll interval as soon as services exist, before any sign-in starts; the paste test
    // passes 100 ms here.
    session.client->onServicesCreated([pollIntervalMs](ClientServices &s) { s.account().setPollInterval(pollIntervalMs); });
    session.client->install(options);
    options.onStarted = [&](MainWindow &window, host::HostBridge &) {
        // Deferred with singleShot(0) so the script runs from the event loop after the window has
        // started. A failed ASSERT inside the script only returns from it, so the window is still
        // closed and the run can end.
        QTimer::singleShot(0, &window, [&] {
            script(window, session);
            window.close();
        });
    };
    return host::runDesktopHost(argc, argv, std::move(options));
}

// Presses the sign-in button and gives the page it opened in the browser.
QUrl pressSignIn(MainWindow &window, Session &session)
{
    auto *screen = window.findChild<SignInScreen *>();
    // These are expectations rather than assertions because the function returns a QUrl. On
    // failure it gives an empty URL, and the caller's checks then fail.
    EXPECT_NE(screen, nullptr) << "the sign-in screen is showing";
    auto *button = screen ? screen->findChild<QPushButton *>(QStringLiteral("signInButton")) : nullptr;
    EXPECT_NE(button, nullptr);
    if (!button)
        return {};
    QTest::mouseClick(button, Qt::LeftButton);
    // The click must lead to openUrl within 5 s; the last URL opened is taken as the page.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !session.opened.isEmpty(); }, 5000));
    return session.opened.isEmpty() ? QUrl() : session.opened.last();
}

std::string queryItem(const QUrl &page, const char *name)
{
    // Returns the fully decoded value, or an empty string when the item is absent.
    return QUrlQuery(page).queryItemValue(QLatin1String(name), QUrl::FullyDecoded).toStdString();
}

// What a person does in the browser: open the page the app opened, create an account, and get sent to the
// app's link. Gives that link.
std::string createAccountInBrowser(const ServerProcess &server, const QUrl &opened, const std::string &email)
{
    Browser browser(server.webPort());
    // Rebuilds the path and encoded query exactly as the app opened them, then adds mode=signup to
    // ask for the sign-up form.
    const std::string target = (opened.path() + u'?' + opened.query(QUrl::FullyEncoded)).toStdString();
    const auto page = browser.get(target + "&mode=signup");
    EXPECT_EQ(page.status, 200) << page.body;
    // The CSRF token is scraped from the page, and request_id and code_challenge are copied from
    // the app's URL. This ties the new account to this app's pending sign-in.
    const auto done = browser.postForm("/desktop-auth",
                                       {{"csrf_token", Browser::csrfField(page.body)},
                                        {"mode", "signup"},
                                        {"redirect", kCallback},
                                        {"request_id", queryItem(opened, "request_id")},
                                        {"code_challenge", queryItem(opened, "code_challenge")},
                                        {"code_challenge_method", "S256"},
                                        {"email", email},
                                        {"display_name", "Ops Person"},
                                        {"password", "a long passphrase 1"}});
    // A 302 redirect whose Location header is the link the app should receive.
    EXPECT_EQ(done.status, 302);
    return done.header("location");
}

// A second start of the program with the link, as the desktop hands it over.
void launchWithLink(const std::string &link)
{
    QProcess second;
    // Starts the real executable with the link as its only argument.
    second.start(QStringLiteral(BRIVANE_EXECUTABLE), {QString::fromStdString(link)});
    ASSERT_TRUE(second.waitForStarted(5000));
    // The running instance must keep serving while the second launch hands over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 10000));
    // The second launch must exit with code 0 after handing the link over.
    EXPECT_EQ(second.exitCode(), 0);
}

} // namespace

TEST(SignInEndToEnd, TheLinkOfASecondLaunchSignsInAndARestartStaysSignedIn)
{
    forgetKeptSignIn();
    auto server = ServerProcess::start();
    ASSERT_NE(server, nullptr);
    TempDir data;
    const QString dataDir = QString::fromStdString(data.path().string());

    Session first;
    // Runs the app until the script closes the window; runApp's result must be 0.
    EXPECT_EQ(runApp(*server, dataDir, first,
                     [&](MainWindow &window, Session &session) {
                         const QUrl page = pressSignIn(window, session);
                         // Fatal: without a request_id the rest of the script has nothing to match
                         // against.
                         ASSERT_FALSE(queryItem(page, "request_id").empty());
                         EXPECT_EQ(page.path(), QStringLiteral("/desktop-auth"));
                         EXPECT_EQ(queryItem(page, "code_challenge_method"), "S256");
                         const std::string link = createAccountInBrowser(*server, page, "link@example.com");
                         // rfind at position 0 is a starts-with test. The link must start with the
                         // callback and request_id, and must carry neither a token nor the email.
                         ASSERT_EQ(link.rfind(kCallback + "?request_id=", 0), 0u) << link;
                         EXPECT_EQ(link.find("token"), std::string::npos);
                         EXPECT_EQ(link.find("link@example.com"), std::string::npos);

                         // The second process hands the link to this running instance. The account
                         // must become authenticated within 10 s and the signed-in view must be
                         // shown.
                         launchWithLink(link);
                         ASSERT_TRUE(QTest::qWaitFor(
                             [&] { return session.services().account().state().isAuthenticated; }, 10000));
                         EXPECT_EQ(session.services().account().state().user->email(),
                                   QStringLiteral("link@example.com"));
                         EXPECT_NE(window.findChild<SignedInView *>(), nullptr);
                     }),
              0);

    // The token rests in the keychain only, never in the client's storage file.
    QFile storage(QDir(dataDir).filePath(QStringLiteral("client.sqlite")));
    ASSERT_TRUE(storage.open(QIODevice::ReadOnly));
    // Reads the raw bytes of the SQLite file and searches them for the token's key name.
    const QByteArray bytes = storage.readAll();
    EXPECT_FALSE(bytes.contains("corvane_access_token"));

    // The second run keeps the same data directory and keychain without clearing them.
    Session second;
    EXPECT_EQ(runApp(*server, dataDir, second, [&](MainWindow &window, Session &session) {
                  // Signed in at start from the kept token alone. Once loading ends, still signed
                  // in, with the display name "Ops Person" given at sign-up.
                  EXPECT_TRUE(session.services().account().state().isAuthenticated) << "signed in at start";
                  EXPECT_NE(window.findChild<SignedInView *>(), nullptr);
                  ASSERT_TRUE(QTest::qWaitFor([&] { return !session.services().account().state().loading; }, 5000));
                  EXPECT_TRUE(session.services().account().state().isAuthenticated) << "the service accepts the kept token";
                  EXPECT_EQ(session.services().account().state().user->displayName(), QStringLiteral("Ops Person"));
              }),
              0);
}

TEST(SignInEndToEnd, WithoutALinkTheScreenExplainsAndTakesThePastedLink)
{
    forgetKeptSignIn();
    auto server = ServerProcess::start();
    ASSERT_NE(server, nullptr);
    TempDir data;
    Session session;
    // An offset added to the account's clock; raising it moves time forward without actually
    // waiting.
    qint64 skipped = 0;
    EXPECT_EQ(
        runApp(
            *server, QString::fromStdString(data.path().string()), session,
            [&](MainWindow &window, Session &s) {
                // The clock captures skipped by reference, so setting it later changes what the
                // clock returns from then on.
                s.services().account().setClock(
                    [&] { return QDateTime::currentMSecsSinceEpoch() + skipped; });
                const QUrl page = pressSignIn(window, s);
                const std::string link = createAccountInBrowser(*server, page, "paste@example.com");
                auto *help = window.findChild<HandoffLinkHelp *>();
                ASSERT_NE(help, nullptr);
                // With the 100 ms poll passed to runApp, half a second lets several polls run, and
                // the help must still be hidden.
                QTest::qWait(500); // the poll sees "ready"
                EXPECT_FALSE(help->isVisible());
                // Jumping the clock ahead by LINK_OVERDUE_MS makes the link overdue, so the help
                // must appear within 5 s.
                skipped = AccountStore::LINK_OVERDUE_MS;
                ASSERT_TRUE(QTest::qWaitFor([&] { return help->isVisible(); }, 5000));

                // The link is typed into the field by hand and then submitted.
                QTest::keyClicks(help->linkField(), QString::fromStdString(link));
                QTest::mouseClick(help->submitButton(), Qt::LeftButton);
                ASSERT_TRUE(
                    QTest::qWaitFor([&] { return s.services().account().state().isAuthenticated; }, 10000));
                EXPECT_EQ(s.services().account().state().user->email(), QStringLiteral("paste@example.com"));
            },
            100),
        0);
}

TEST(SignInEndToEnd, ARefusedCodeShowsTheFailureAndForeignLinksChangeNothing)
{
    forgetKeptSignIn();
    auto server = ServerProcess::start();
    ASSERT_NE(server, nullptr);
    TempDir data;
    Session session;
    EXPECT_EQ(
        runApp(*server, QString::fromStdString(data.path().string()), session,
               [&](MainWindow &window, Session &s) {
                   // A link with a token but no request_id arrives while no sign-in is pending,
                   // and it must not sign anyone in.
                   launchWithLink("corvane://auth/callback?token=forged&email=x@y");
                   QTest::qWait(200);
                   EXPECT_FALSE(s.services().account().state().isAuthenticated) << "no hand-off pending";

                   const QUrl page = pressSignIn(window, s);
                   const std::string link = createAccountInBrowser(*server, page, "refused@example.com");
                   // A forged token carrying the right request_id, followed by the real code under
                   // a different request_id.
                   launchWithLink("corvane://auth/callback?token=forged&email=x@y&request_id=" +
                                  queryItem(page, "request_id"));
                   launchWithLink(kCallback + "?request_id=another-request-id&code=" + queryOf(link)["code"]);
                   QTest::qWait(200);
                   EXPECT_FALSE(s.services().account().state().isAuthenticated);
                   // Neither link signs in, and the hand-off stays pending for the real link.
                   EXPECT_TRUE(s.services().account().handoffPending());

                   // Someone else trying the code with wrong verifiers ends it at the service.
                   DesktopHandoff guesser = DesktopHandoff::create();
                   guesser.requestId = queryItem(page, "request_id");
                   // Each of three exchanges of the real code by the guesser must get status 400
                   // from the service.
                   for (int i = 0; i < 3; ++i)
                       EXPECT_EQ(guesser.exchange(server->webPort(), queryOf(link)["code"]).status, 400);
                   // Now the real link arrives. The screen must stop waiting, show the failure
                   // message and leave the account signed out.
                   launchWithLink(link);
                   auto *screen = window.findChild<SignInScreen *>();
                   ASSERT_NE(screen, nullptr);
                   ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->state().waiting; }, 10000));
                   EXPECT_EQ(screen->errorMessage(),
                             QStringLiteral("The sign-in could not be completed. Please start it again."));
                   EXPECT_FALSE(s.services().account().state().isAuthenticated);
                   EXPECT_TRUE(screen->card()->signInButton()->isEnabled()) << "the user can start again";
               }),
        0);
}
