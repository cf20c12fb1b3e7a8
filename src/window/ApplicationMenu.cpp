#include "window/ApplicationMenu.h"

#include "startup/AppContext.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>

namespace brivane::host {
namespace {

// Forwards an edit action to the focused widget's slot of the same name (copy, paste, undo ...).
void addEditAction(QMenu *menu, const QString &text, QKeySequence::StandardKey key, const char *slot)
{
    QAction *action = menu->addAction(text);
    action->setShortcut(key);
    QObject::connect(action, &QAction::triggered, menu, [slot] {
        if (QWidget *target = QApplication::focusWidget())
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
    QAction *hide = app->addAction(QObject::tr("Hide %1").arg(identity.productName));
    hide->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    QObject::connect(hide, &QAction::triggered, &window, &QWidget::showMinimized);
    app->addSeparator();
    QAction *quit = app->addAction(QObject::tr("Quit %1").arg(identity.productName));
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    QObject::connect(quit, &QAction::triggered, qApp, [] {
        QApplication::closeAllWindows();
        QApplication::quit();
    });

    QMenu *file = bar->addMenu(QObject::tr("&File"));
    QAction *close = file->addAction(QObject::tr("Close Window"));
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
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
    minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    QObject::connect(minimize, &QAction::triggered, &window, &QWidget::showMinimized);
    QObject::connect(windowMenu->addAction(QObject::tr("Zoom")), &QAction::triggered, &window,
                     [&window] { window.isMaximized() ? window.showNormal() : window.showMaximized(); });

    bar->addMenu(QObject::tr("&Help"));
}

} // namespace brivane::host
