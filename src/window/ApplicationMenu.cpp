#include "window/ApplicationMenu.h"

#include "startup/AppContext.h"
#include "window/TerminalWidget.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>

namespace brivane::host {
namespace {

// The focused widget an edit action may serve: one that offers the slot (copy, paste, undo ...) and
// is not a terminal, whose keys belong to the shell.
QWidget *editTarget(const char *slot)
{
    QWidget *focused = QApplication::focusWidget();
    if (!focused || isTerminal(focused))
        return nullptr;
    const QByteArray signature = QByteArray(slot) + "()";
    if (focused->metaObject()->indexOfSlot(signature.constData()) < 0)
        return nullptr;
    return focused;
}

// An edit action with its standard shortcut, enabled only while the focused widget can take it: a
// disabled action claims no key, so the focused widget gets it.
void addEditAction(QMenu *menu, const QString &text, QKeySequence::StandardKey key, const char *slot)
{
    QAction *action = menu->addAction(text);
    action->setShortcut(key);
    const auto follow = [action, slot] { action->setEnabled(editTarget(slot) != nullptr); };
    follow();
    QObject::connect(qApp, &QApplication::focusChanged, action, follow);
    QObject::connect(action, &QAction::triggered, menu, [slot] {
        if (QWidget *target = editTarget(slot))
            QMetaObject::invokeMethod(target, slot);
    });
}

} // namespace

void installApplicationMenu(QMainWindow &window, const AppIdentity &identity)
{
    QMenuBar *bar = window.menuBar();

    QMenu *app = bar->addMenu(identity.productName);
    QObject::connect(app->addAction(QObject::tr("About %1").arg(identity.productName)), &QAction::triggered,
                     &window, [&window, identity] {
                         QMessageBox::about(&window, identity.productName,
                                            QObject::tr("%1\nVersion %2").arg(identity.productName, identity.version));
                     });
    app->addSeparator();
    // Window chords follow the Linux desktop: Ctrl+Shift for the window's own keys, none for hiding
    // or minimising, so that Ctrl+Q, Ctrl+W, Ctrl+H and Ctrl+M reach a shell.
    QAction *hide = app->addAction(QObject::tr("Hide %1").arg(identity.productName));
    QObject::connect(hide, &QAction::triggered, &window, &QWidget::showMinimized);
    app->addSeparator();
    QAction *quit = app->addAction(QObject::tr("Quit %1").arg(identity.productName));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);
    QObject::connect(quit, &QAction::triggered, qApp, [] {
        QApplication::closeAllWindows();
        QApplication::quit();
    });

    QMenu *file = bar->addMenu(QObject::tr("&File"));
    QAction *close = file->addAction(QObject::tr("Close Window"));
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
    QObject::connect(close, &QAction::triggered, &window, &QWidget::close);

    QMenu *edit = bar->addMenu(QObject::tr("&Edit"));
    addEditAction(edit, QObject::tr("Undo"), QKeySequence::Undo, "undo");
    addEditAction(edit, QObject::tr("Redo"), QKeySequence::Redo, "redo");
    edit->addSeparator();
    addEditAction(edit, QObject::tr("Cut"), QKeySequence::Cut, "cut");
    addEditAction(edit, QObject::tr("Copy"), QKeySequence::Copy, "copy");
    addEditAction(edit, QObject::tr("Paste"), QKeySequence::Paste, "paste");
    addEditAction(edit, QObject::tr("Select All"), QKeySequence::SelectAll, "selectAll");

    QMenu *view = bar->addMenu(QObject::tr("&View"));
    QAction *fullScreen = view->addAction(QObject::tr("Enter Full Screen"));
    fullScreen->setShortcut(QKeySequence::FullScreen);
    QObject::connect(fullScreen, &QAction::triggered, &window, [&window, fullScreen] {
        const bool enter = !window.isFullScreen();
        enter ? window.showFullScreen() : window.showNormal();
        fullScreen->setText(enter ? QObject::tr("Exit Full Screen") : QObject::tr("Enter Full Screen"));
    });

    QMenu *windowMenu = bar->addMenu(QObject::tr("&Window"));
    QAction *minimize = windowMenu->addAction(QObject::tr("Minimize"));
    QObject::connect(minimize, &QAction::triggered, &window, &QWidget::showMinimized);
    QObject::connect(windowMenu->addAction(QObject::tr("Zoom")), &QAction::triggered, &window,
                     [&window] { window.isMaximized() ? window.showNormal() : window.showMaximized(); });

    bar->addMenu(QObject::tr("&Help"));
}

} // namespace brivane::host
