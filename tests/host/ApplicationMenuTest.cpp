// The window's menu against real widgets: the keys a shell needs reach a focused terminal, and the
// Edit items serve the focused text field only.
#include "window/ApplicationMenu.h"

#include "startup/AppContext.h"
#include "window/TerminalWidget.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace brivane::host;

namespace {

// Stands for the terminal widget: records every key it is given, and has the edit slots a terminal
// widget may well offer.
class RecordingTerminal : public QWidget
{
    Q_OBJECT
public:
    // StrongFocus lets setFocus and key clicks reach the widget. The tests then expect the Edit
    // items to stay away from a widget declared through declareTerminal.
    RecordingTerminal()
    {
        setFocusPolicy(Qt::StrongFocus);
        declareTerminal(*this);
    }
    // Every key combination received, leaving out bare Control and Shift presses.
    QList<QKeyCombination> keys;
    // Counts calls to the paste slot. It stays 0 while the Edit menu leaves the terminal alone.
    int pastes = 0;

public Q_SLOTS:
    void paste() { ++pastes; }
    void copy() { }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // QTest::keyClick with modifiers also sends presses for the modifier keys. Skipping them
        // keeps the list equal to the chords that were clicked.
        if (event->key() != Qt::Key_Control && event->key() != Qt::Key_Shift)
            keys.append(event->keyCombination());
    }
};

// The field and terminal are created with new and become owned by the central widget, which the
// window deletes.
struct MenuFixture : ::testing::Test
{
    QMainWindow window;
    QLineEdit *field = new QLineEdit;
    RecordingTerminal *terminal = new RecordingTerminal;

    MenuFixture()
    {
        installApplicationMenu(window,
                               AppIdentity {QStringLiteral("Brivane Desktop"), QStringLiteral("0.1.1"), {}});
        auto *central = new QWidget;
        auto *layout = new QVBoxLayout(central);
        layout->addWidget(field);
        layout->addWidget(terminal);
        window.setCentralWidget(central);
        window.show();
        // Waiting for the window to become active lets the later focus requests take effect.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Searches every menu for an exact text match and gives null when none matches. It assumes
    // each menu-bar action carries a menu.
    QAction *action(const QString &text) const
    {
        for (QAction *menu : window.menuBar()->actions())
            for (QAction *item : menu->menu()->actions())
                if (item->text() == text)
                    return item;
        return nullptr;
    }
};

} // namespace

// Every Ctrl chord, including Ctrl+W and Ctrl+Q, must arrive at the terminal in order and leave
// the window open.
TEST_F(MenuFixture, KeysAShellNeedsReachAFocusedTerminal)
{
    terminal->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminal->hasFocus(); }));
    const QKeyCombination shellKeys[] = {
        Qt::CTRL | Qt::Key_C, Qt::CTRL | Qt::Key_V, Qt::CTRL | Qt::Key_X,
        Qt::CTRL | Qt::Key_Z, Qt::CTRL | Qt::Key_A, Qt::CTRL | Qt::Key_W,
        Qt::CTRL | Qt::Key_Q, Qt::CTRL | Qt::Key_H, Qt::CTRL | Qt::Key_M,
    };
    for (const QKeyCombination key : shellKeys)
        QTest::keyClick(terminal, key.key(), key.keyboardModifiers());
    EXPECT_EQ(terminal->keys, QList<QKeyCombination>(std::begin(shellKeys), std::end(shellKeys)));
    EXPECT_TRUE(window.isVisible()) << "Ctrl+W and Ctrl+Q belong to the shell";
    EXPECT_EQ(terminal->pastes, 0) << "the Edit menu never serves a terminal";
    EXPECT_FALSE(action(QStringLiteral("Paste"))->isEnabled());

    // Triggering a disabled action has no effect, so the paste count stays at 0.
    action(QStringLiteral("Paste"))->trigger();
    EXPECT_EQ(terminal->pastes, 0);
}

// Paste fills the field from the clipboard, and Select All then selects exactly that text.
TEST_F(MenuFixture, EditItemsServeTheFocusedTextField)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    EXPECT_TRUE(action(QStringLiteral("Paste"))->isEnabled());
    action(QStringLiteral("Paste"))->trigger();
    action(QStringLiteral("Select All"))->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("pasted"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("pasted"));
}

// Ctrl+Shift+W must be taken by the menu, never delivered to the terminal, and must close the
// window.
TEST_F(MenuFixture, WindowChordsUseShift)
{
    terminal->setFocus();
    QTest::keyClick(terminal, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(terminal->keys.isEmpty());
    EXPECT_FALSE(window.isVisible()) << "Ctrl+Shift+W closes the window";
}

#include "ApplicationMenuTest.moc"
