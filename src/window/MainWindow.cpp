#include "window/MainWindow.h"

#include "startup/AppContext.h"
#include "window/ApplicationMenu.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>

namespace brivane::host {

MainWindow::MainWindow(const AppContext &context, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(context.window.label);
    setWindowTitle(context.window.title);
    setWindowIcon(QIcon(QPixmap::fromImage(context.icon)));
    setMinimumSize(context.window.minimumSize);
    if (!context.window.resizable)
        setMaximumSize(context.window.size);
    resize(context.window.size);
    setCentralWidget(new QWidget(this));
    installApplicationMenu(*this, context.identity);
    if (context.window.center)
        centerOnScreen();
}

void MainWindow::setClientView(QWidget *view)
{
    setCentralWidget(view);
}

void MainWindow::centerOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame(QPoint(), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

} // namespace brivane::host
