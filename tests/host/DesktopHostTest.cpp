// The whole desktop process: start-up, the window, the menus, and the way it ends.
#include "startup/DesktopHost.h"

#include "bridge/HostBridge.h"
#include "startup/BigStackThread.h"
#include "support/Screenshot.h"
#include "window/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>
#include <pthread.h>

using namespace brivane;
using namespace brivane::host;

namespace {

// argv is static so its strings stay valid for the application's whole life. argc lives until
// runDesktopHost returns.
int runHost(DesktopHostOptions options)
{
    static char name[] = "brivane";
    static char *argv[] = {name, nullptr};
    int argc = 1;
    return runDesktopHost(argc, argv, std::move(options));
}

// Gives the first menu item whose text matches exactly, or null when none does.
QAction *findAction(QMainWindow &window, const QString &text)
{
    for (QAction *menu : window.menuBar()->actions())
        for (QAction *action : menu->menu()->actions())
            if (action->text() == text)
                return action;
    return nullptr;
}

} // namespace

TEST(DesktopHost, OpensTheMainWindowAndExitsZeroWhenItCloses)
{
    bool checked = false;
    bool applicationAliveAfterLoop = false;
    // The checks run inside onStarted while the event loop is running. The close is queued with a
    // zero timer so it happens after the callback returns.
    const int status = runHost(
        {.onStarted =
             [&](MainWindow &window, HostBridge &) {
                 EXPECT_EQ(window.objectName(), QStringLiteral("main"));
                 EXPECT_EQ(window.windowTitle(), QStringLiteral("Brivane Desktop"));
                 EXPECT_EQ(window.size(), QSize(1180, 760));
                 EXPECT_EQ(window.minimumSize(), QSize(900, 600));
                 EXPECT_EQ(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
                 EXPECT_TRUE(window.isVisible());
                 EXPECT_FALSE(window.windowIcon().isNull());
                 const QPoint offCentre =
                     window.geometry().center() - window.screen()->availableGeometry().center();
                 // The window centre must be within 4 pixels, by Manhattan distance, of the centre
                 // of the available screen area.
                 EXPECT_LE(offCentre.manhattanLength(), 4) << "centred on the screen";

                 // A resize below the minimum is clamped to 900 × 600.
                 window.resize(400, 300);
                 EXPECT_EQ(window.size(), QSize(900, 600));
                 window.resize(1180, 760);
                 brivane::test::saveScreenshot(&window, QStringLiteral("host-main-window"));

                 checked = true;
                 QTimer::singleShot(0, &window, &QWidget::close);
             },
         .onEventLoopEnded = [&] { applicationAliveAfterLoop = QApplication::instance() != nullptr; }});
    EXPECT_TRUE(checked);
    EXPECT_TRUE(applicationAliveAfterLoop) << "late work still has the application";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(QApplication::instance(), nullptr) << "nothing of the application outlives the event loop";
}

TEST(DesktopHost, HasTheStandardMenusWithTheirShortcuts)
{
    runHost({.onStarted = [](MainWindow &window, HostBridge &) {
        QStringList titles;
        for (QAction *menu : window.menuBar()->actions())
            titles << menu->text();
        // The first menu title is the application menu; the others include the & of their
        // mnemonics.
        EXPECT_EQ(titles, (QStringList {"Brivane Desktop", "&File", "&Edit", "&View", "&Window", "&Help"}));

        // An empty QKeySequence means the item must have no shortcut.
        const std::pair<const char *, QKeySequence> shortcuts[] = {
            {"Quit Brivane Desktop", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Q)},
            {"Close Window", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W)},
            {"Hide Brivane Desktop", QKeySequence()},
            {"Minimize", QKeySequence()},
            {"Undo", QKeySequence::Undo},
            {"Redo", QKeySequence::Redo},
            {"Cut", QKeySequence::Cut},
            {"Copy", QKeySequence::Copy},
            {"Paste", QKeySequence::Paste},
            {"Select All", QKeySequence::SelectAll},
            {"Enter Full Screen", QKeySequence::FullScreen},
        };
        for (const auto &[text, key] : shortcuts) {
            QAction *action = findAction(window, QLatin1String(text));
            ASSERT_NE(action, nullptr) << text;
            EXPECT_EQ(action->shortcut(), key) << text;
        }
        QTimer::singleShot(0, &window, &QWidget::close);
    }});
}

TEST(DesktopHost, QuitMenuItemExitsZero)
{
    const int status = runHost({.onStarted = [](MainWindow &window, HostBridge &) {
        QAction *quit = findAction(window, QStringLiteral("Quit Brivane Desktop"));
        ASSERT_NE(quit, nullptr);
        // The trigger is queued so it fires once the event loop is running.
        QTimer::singleShot(0, quit, &QAction::trigger);
    }});
    EXPECT_EQ(status, 0);
}

TEST(DesktopHost, PageCannotEndTheProcessThroughTheBridge)
{
    runHost({.onStarted = [](MainWindow &window, HostBridge &bridge) {
        auto refused = bridge.invoke(QStringLiteral("process.exit"));
        EXPECT_FALSE(refused.ok());
        EXPECT_EQ(bridge.invoke(QStringLiteral("app.version"))->toString(), QStringLiteral("0.1.1"));
        // Without a Secret Service the vault answers with an error and the host keeps running.
        EXPECT_FALSE(bridge.invoke(QStringLiteral("vault_load_credential"), {{"connectionId", "a"}}).ok());
        // The 50 ms check confirms the window is still up after the refused exit.
        QTimer::singleShot(50, &window, [&window] {
            EXPECT_TRUE(window.isVisible()) << "still running after the refused exit";
            window.close();
        });
    }});
}

TEST(DesktopHostDeathTest, BrokenBuildContextExits101)
{
    // The threadsafe style runs the death test in a fresh child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // productName given as a number must make context creation fail, with exit code 101 and this
    // message on stderr.
    EXPECT_EXIT(runHost({.appConfig = "{\"productName\": 3}"}), ::testing::ExitedWithCode(101),
                "the generated application context failed during creation");
}

TEST(DesktopHostDeathTest, ContextThreadThatCannotBeCreatedExits101)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A stack size of 2^62 bytes is far more than can be reserved, so creating the thread must
    // fail.
    EXPECT_EXIT(runHost({.contextStackSize = std::size_t(1) << 62}), ::testing::ExitedWithCode(101),
                "unable to create thread with 8MiB stack");
}

TEST(BigStackThread, WorkRunsOnAThreadWithTheRequestedStack)
{
    std::size_t stack = 0;
    bool otherThread = false;
    const pthread_t caller = pthread_self();
    // pthread_getattr_np reads the stack size of the thread running the work.
    ASSERT_TRUE(runOnThreadWithStack(CONTEXT_STACK_SIZE, [&] {
                    pthread_attr_t attributes;
                    pthread_getattr_np(pthread_self(), &attributes);
                    pthread_attr_getstacksize(&attributes, &stack);
                    pthread_attr_destroy(&attributes);
                    otherThread = !pthread_equal(caller, pthread_self());
                }).ok());
    // The test accepts any stack at least as large as requested, since a larger one is allowed.
    EXPECT_GE(stack, CONTEXT_STACK_SIZE);
    EXPECT_TRUE(otherThread);
}
