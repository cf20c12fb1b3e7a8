// The terminal widget on a real window: keys reach the program before window shortcuts, paste asks or
// brackets, mouse selection, search, fitting, and what assistive technology reads.
#include "view/TerminalWidget.h"

#include "model/TerminalScreen.h"
#include "support/Screenshot.h"
#include "theme/ThemePalettes.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace brivane::client;

namespace {

// Fixture for every test: a 24x80 screen, a shown main window with the terminal as its central
// widget, and two window-level shortcuts whose triggers are counted. A test can then tell whether
// a key went to the program or to the window.
struct TerminalWindow : ::testing::Test
{
    TerminalScreen screen {24, 80}; // outlives the window and the widget in it
    QMainWindow window;
    // Created without a parent; setCentralWidget in the constructor reparents it to the window,
    // which then owns and deletes it.
    TerminalWidget *terminal = new TerminalWidget(screen);
    QAction *closeWindow = new QAction(QStringLiteral("Close"), &window);
    QAction *quitChord = new QAction(QStringLiteral("Quit"), &window);
    // Everything the screen passes to its output handler, which is what the program would receive;
    // tests compare it byte for byte.
    QByteArray sent;
    int closeCount = 0;
    int quitCount = 0;

    TerminalWindow()
    {
        screen.setOutputHandler([this](QByteArrayView bytes) { sent += bytes.toByteArray(); });
        closeWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
        quitChord->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Q));
        window.addAction(closeWindow);
        window.addAction(quitChord);
        QObject::connect(closeWindow, &QAction::triggered, [this] { ++closeCount; });
        // Two connections to the same signal: the counter runs alongside the real close, so a test
        // can check closeCount and the window's visibility together.
        QObject::connect(closeWindow, &QAction::triggered, &window, &QWidget::close);
        QObject::connect(quitChord, &QAction::triggered, [this] { ++quitCount; });
        terminal->setTerminalFont(QStringLiteral("DejaVu Sans Mono"), 13);
        window.setCentralWidget(terminal);
        window.resize(820, 460);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        terminal->setFocus();
        // Drops whatever the setup itself produced, so each test starts with an empty buffer.
        sent.clear();
    }

    // Pixel centre of a cell in widget coordinates: a fixed 4-pixel offset plus half a cell,
    // truncated by int(). With an 8x16 cell, column 2 row 0 gives (4 + 2.5*8, 4 + 0.5*16) = (24,
    // 12).
    QPoint cellCentre(int column, int row) const
    {
        const QSizeF cell = terminal->cellSize();
        return QPoint(int(4 + (column + 0.5) * cell.width()), int(4 + (row + 0.5) * cell.height()));
    }
    // Calls flushFrame straight after feeding, so the widget catches up before the next assertion
    // instead of on its own frame timer.
    void feed(const QByteArray &bytes)
    {
        screen.feed(bytes);
        terminal->flushFrame();
    }
};

} // namespace

// Ctrl+W matches closeWindow's shortcut. The terminal must consume it and send the control byte
// 0x17 (W is the 23rd letter), and the action must not fire.
TEST_F(TerminalWindow, ShellKeysReachTheProgramBeforeWindowShortcuts)
{
    QTest::keyClick(terminal, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(sent, "\x17");
    EXPECT_EQ(closeCount, 0) << "Ctrl+W must not close the window while the terminal has the focus";
    EXPECT_TRUE(window.isVisible());

    sent.clear();
    QTest::keyClick(terminal, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(terminal, Qt::Key_Tab);
    QTest::keyClick(terminal, Qt::Key_X, Qt::AltModifier);
    QTest::keyClick(terminal, Qt::Key_F2);
    // Expected bytes in order: Ctrl+C as 0x03, Tab as itself, Alt+X as ESC followed by x, and F2
    // as ESC O Q.
    EXPECT_EQ(sent, "\x03\t\x1bx\x1bOQ");
    EXPECT_TRUE(terminal->hasFocus()) << "Tab does not move the focus away";

    // Window chords with Ctrl+Shift stay with the window.
    sent.clear();
    // Ctrl+Shift+Q is not passed through: the quit action fires once and no bytes reach the
    // program.
    QTest::keyClick(terminal, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(quitCount, 1);
    EXPECT_TRUE(sent.isEmpty());

    // Elsewhere in the window Ctrl+W is the window's again.
    auto *field = new QLineEdit(&window);
    field->show();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(closeCount, 1);
}

// Counts the terminal's paint events and the area they cover.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    QRegion painted;

protected:
    // Only observes: returning false lets every event go on to the terminal, while paints are
    // counted and their regions united.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted += static_cast<QPaintEvent *>(event)->region();
        }
        return false;
    }
};

TEST_F(TerminalWindow, OutputIsPaintedOncePerFrameAndOnlyWhereItChanged)
{
    feed("$ ");
    terminal->clearFocus(); // no cursor blinking meanwhile
    QTest::qWait(50);
    PaintCounter counter;
    terminal->installEventFilter(&counter);
    // Calls screen.feed directly rather than the fixture's feed, so flushFrame never forces a
    // paint and the widget alone decides when to repaint.
    for (int i = 0; i < 50; ++i)
        screen.feed("x");
    // Waits up to 5 s for the first paint, then three more frame intervals so that any second
    // paint would have had time to arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 5000));
    QTest::qWait(3 * TerminalWidget::kFrameIntervalMs);
    EXPECT_EQ(counter.paints, 1) << "fifty pieces of output arriving within a frame are painted once";
    // All fifty characters land on row 0 after "$ ", so the painted area's bounding box should
    // match that row's rectangle in both top and height.
    const QRect row = terminal->cellRect(0, 0);
    EXPECT_EQ(counter.painted.boundingRect().top(), row.top());
    EXPECT_EQ(counter.painted.boundingRect().height(), row.height()) << "only the row that changed";
}

TEST_F(TerminalWindow, PasteAsksForSeveralLinesUnlessTheProgramBracketsIt)
{
    QList<int> asked;
    bool answer = false;
    // Records the line count it was asked about and returns the current answer, so the test can
    // switch between refusing and approving.
    terminal->setPasteConfirmation([&](int lines, const QString &) {
        asked << lines;
        return answer;
    });

    EXPECT_TRUE(terminal->paste("ls -la"));
    EXPECT_EQ(sent, "ls -la");
    EXPECT_TRUE(asked.isEmpty()) << "one line goes in without asking";

    sent.clear();
    // Two newline-terminated lines count as 2. With answer false, paste returns false and sends
    // nothing.
    EXPECT_FALSE(terminal->paste("rm -rf build\nmake\n"));
    EXPECT_EQ(asked, QList<int> {2});
    EXPECT_TRUE(sent.isEmpty());
    answer = true;
    EXPECT_TRUE(terminal->paste("rm -rf build\nmake\n"));
    // Once approved, each LF goes out as CR, as if Enter had been pressed.
    EXPECT_EQ(sent, "rm -rf build\rmake\r");

    sent.clear();
    asked.clear();
    // Turns on bracketed paste mode (private mode 2004). From then on a paste is wrapped in
    // ESC[200~ … ESC[201~ and no confirmation is asked, even for two lines.
    feed("\x1b[?2004h");
    QGuiApplication::clipboard()->setText("one\ntwo");
    // Ctrl+Shift+V takes the text from the system clipboard through the key handler rather than
    // through paste().
    QTest::keyClick(terminal, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(sent, "\x1b[200~one\rtwo\x1b[201~");
}

TEST_F(TerminalWindow, MouseSelectsCellsWordsAndLinesAndCopies)
{
    feed("$ cat /etc/hostname\r\nweb-01.example.org ready\r\n$ ");
    // In "$ cat …", "cat" occupies columns 2 to 4. Dragging from column 2 to column 5 must yield
    // exactly that word, without the space at column 5.
    QTest::mousePress(terminal, Qt::LeftButton, {}, cellCentre(2, 0));
    QTest::mouseMove(terminal, cellCentre(4, 0));
    QTest::mouseRelease(terminal, Qt::LeftButton, {}, cellCentre(5, 0));
    EXPECT_EQ(terminal->selectedText(), "cat");

    // Column 9 lies inside "/etc/hostname" (columns 6 to 18); a word selection must include the
    // slashes.
    QTest::mouseDClick(terminal, Qt::LeftButton, {}, cellCentre(9, 0));
    EXPECT_EQ(terminal->selectedText(), "/etc/hostname");

    // A double-click followed by a press and release at the same spot is the third click. The
    // expected text is the whole of row 1 with no trailing blanks.
    QTest::mouseDClick(terminal, Qt::LeftButton, {}, cellCentre(3, 1));
    QTest::mousePress(terminal, Qt::LeftButton, {}, cellCentre(3, 1));
    QTest::mouseRelease(terminal, Qt::LeftButton, {}, cellCentre(3, 1));
    EXPECT_EQ(terminal->selectedText(), "web-01.example.org ready") << "a third click takes the line";

    QTest::keyClick(terminal, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "web-01.example.org ready");
    EXPECT_TRUE(sent.isEmpty()) << "copying sends nothing to the program";
}

TEST_F(TerminalWindow, MouseGoesToTheProgramWhenItAsksAndShiftStillSelects)
{
    // Mode 1000 asks for button press and release reports, and 1006 asks for the SGR form. The
    // text that follows starts at column 0.
    feed("\x1b[?1000h\x1b[?1006hhello world");
    sent.clear();
    QTest::mouseClick(terminal, Qt::LeftButton, {}, cellCentre(6, 0));
    // Column 6, row 0 is reported one-based as 7;1. Button 0 is the left button; M marks the press
    // and m the release.
    EXPECT_EQ(sent, "\x1b[<0;7;1M\x1b[<0;7;1m");
    EXPECT_FALSE(terminal->hasSelection());

    sent.clear();
    // With Shift held, the double-click selects locally ("world" spans columns 6 to 10) and
    // nothing is reported to the program.
    QTest::mouseDClick(terminal, Qt::LeftButton, Qt::ShiftModifier, cellCentre(7, 0));
    EXPECT_EQ(terminal->selectedText(), "world");
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(TerminalWindow, FitsColumnsAndRowsToTheWidgetAndScrollsTheScrollback)
{
    // The test expects the screen to have been resized to the fitting size during setup, replacing
    // the initial 24x80.
    const QSize fitting = terminal->fittingSize();
    EXPECT_EQ(screen.columns(), fitting.width());
    EXPECT_EQ(screen.rows(), fitting.height());
    QSignalSpy fitted(terminal, &TerminalWidget::fitted);
    window.resize(600, 300);
    QApplication::processEvents();
    // Exactly one fitted signal per resize; its first argument is the new column count.
    ASSERT_EQ(fitted.count(), 1);
    EXPECT_LT(screen.columns(), fitting.width());
    EXPECT_EQ(fitted.first().at(0).toInt(), screen.columns());
    const auto *scrollBar = terminal->findChild<QScrollBar *>();
    ASSERT_NE(scrollBar, nullptr);
    EXPECT_FALSE(scrollBar->isVisible()) << "nothing to scroll yet";

    // 200 lines exceed the visible rows, so older lines move into scrollback and the scroll bar
    // should appear.
    for (int i = 0; i < 200; ++i)
        screen.feed("output line " + QByteArray::number(i) + "\r\n");
    terminal->flushFrame();
    EXPECT_TRUE(scrollBar->isVisible());
    EXPECT_EQ(screen.columns(), fitted.first().at(0).toInt()) << "showing the scroll bar takes no column";
    EXPECT_TRUE(terminal->isFollowingOutput());
    // Shift+PageUp scrolls the view back and stops following output; topLine then lies above the
    // end of scrollback.
    QTest::keyClick(terminal, Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_FALSE(terminal->isFollowingOutput());
    const int top = terminal->topLine();
    EXPECT_LT(top, screen.scrollbackLines());
    feed("more output\r\n");
    EXPECT_EQ(terminal->topLine(), top) << "new output does not move a view that was scrolled back";
    sent.clear();
    // A plain key both reaches the program and returns the view to the bottom.
    QTest::keyClick(terminal, Qt::Key_A);
    EXPECT_TRUE(terminal->isFollowingOutput()) << "typing returns to the bottom";
    EXPECT_EQ(sent, "a");
}

TEST_F(TerminalWindow, SearchBarFindsAndWalksMatchesInTheScrollback)
{
    for (int i = 0; i < 300; ++i)
        screen.feed(i == 20 || i == 150 ? "FATAL: worker " + QByteArray::number(i) + " died\r\n" : "ok\r\n");
    terminal->flushFrame();
    QTest::keyClick(terminal, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(terminal->isSearchOpen());
    auto *field = terminal->findChild<QLineEdit *>();
    ASSERT_TRUE(field && field->hasFocus());
    EXPECT_EQ(field->accessibleName(), "Search the terminal");
    QTest::keyClicks(field, "fatal");
    ASSERT_EQ(terminal->search().matches().size(), 2u);
    const int newest = terminal->search().lineOf(*terminal->search().current());
    EXPECT_GE(newest, terminal->topLine());
    EXPECT_LT(newest, terminal->topLine() + screen.rows()) << "the current match is scrolled into view";
    // Return moves the current match from the one in view to the other one, on the line for worker
    // 20.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(screen.plainLine(terminal->search().lineOf(*terminal->search().current())),
              "FATAL: worker 20 died");
    // Escape closes the bar and gives the focus back to the terminal.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(terminal->isSearchOpen());
    EXPECT_TRUE(terminal->hasFocus());
}

TEST_F(TerminalWindow, AssistiveTechnologyReadsTheVisibleTextAndCursor)
{
    feed("$ uptime\r\n 10:02 up 3 days\r\n$ ec");
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(terminal);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Terminal);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Terminal");
    QAccessibleTextInterface *text = accessible->textInterface();
    ASSERT_TRUE(text);
    // The accessible text joins rows with "\n" and continues past these three rows, hence
    // startsWith. The cursor sits just after the 4 characters of "$ ec".
    const QString all = text->text(0, text->characterCount());
    EXPECT_TRUE(all.startsWith("$ uptime\n 10:02 up 3 days\n$ ec")) << qPrintable(all);
    EXPECT_EQ(text->cursorPosition(), all.indexOf("$ ec") + 4);
}

TEST_F(TerminalWindow, ScreenshotsInDarkAndLightThemes)
{
    feed("\x1b[1;32mdeploy@web-01\x1b[0m:\x1b[1;34m~/srv\x1b[0m$ ls -l --color\r\n"
         "drwxr-xr-x 2 deploy staff 4096 Dec 15 09:30 \x1b[01;34mconfig\x1b[0m\r\n"
         "-rwxr-xr-x 1 deploy staff 8312 Dec 15 09:31 \x1b[01;32mrun.sh\x1b[0m\r\n"
         "lrwxrwxrwx 1 deploy staff   11 Dec 15 09:31 \x1b[01;36mcurrent\x1b[0m -> releases/42\r\n"
         "-rw-r--r-- 1 deploy staff  977 Dec 15 09:32 \x1b[01;31mbackup.tar.gz\x1b[0m\r\n"
         "\x1b[33mwarning:\x1b[0m 磁盘使用率 87% — 请清理日志 \xF0\x9F\x93\x88\r\n"
         "\x1b[38;5;208m256-colour orange\x1b[0m \x1b[38;2;120;200;255mtrue colour sky\x1b[0m "
         "\x1b[7m reverse \x1b[0m \x1b[4munderline\x1b[0m \x1b[1mbold\x1b[0m\r\n");
    // The first sixteen entries of the 256-colour table as backgrounds, two cells each.
    for (int i = 0; i < 16; ++i)
        screen.feed("\x1b[48;5;" + QByteArray::number(i) + "m  ");
    feed("\x1b[0m\r\n\x1b[1;32mdeploy@web-01\x1b[0m:\x1b[1;34m~/srv\x1b[0m$ ");
    // Row 2 is "-rwxr-xr-x 1 deploy staff 8312 Dec 15 09:31 run.sh", where "run.sh" spans columns
    // 44 to 49, so column 46 falls inside it.
    QTest::mouseDClick(terminal, Qt::LeftButton, {}, cellCentre(46, 2));
    ASSERT_EQ(terminal->selectedText(), "run.sh");
    for (const char *name : {"dark", "light"}) {
        terminal->setColors(TerminalPalette::fromTheme(findTheme(QString::fromLatin1(name))->colors));
        // repaint paints at once, so the screenshot shows the new palette.
        terminal->repaint();
        brivane::test::saveScreenshot(&window, QStringLiteral("terminal-%1").arg(QString::fromLatin1(name)));
    }
    terminal->openSearch();
    QTest::keyClicks(terminal->findChild<QLineEdit *>(), "deploy");
    // "deploy" occurs six times: the first prompt, the owner column of the four listing rows, and
    // the final prompt.
    EXPECT_EQ(terminal->search().matches().size(), 6u);
    terminal->repaint();
    brivane::test::saveScreenshot(&window, QStringLiteral("terminal-search-light"));
}
