/*
 * Builds the application's single window from the context: object name, title, icon, minimum and
 * initial size, a centred logo as placeholder content, the standard menus, and optional centring
 * on the primary screen. Centring runs last because it reads the size set just before it. The
 * client later replaces the placeholder through setClientView.
 */
#include "window/MainWindow.h"

#include "startup/AppContext.h"
#include "window/ApplicationMenu.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

namespace brivane::host {
namespace {

// What the window shows until the client puts its own view in.
QWidget *placeholderView(const QImage &icon)
{
    auto *logo = new QLabel;
    // Fits the icon inside 96 by 96 with its aspect kept, so a 192 by 128 icon shows at 96 by 64.
    logo->setPixmap(QPixmap::fromImage(icon.scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    logo->setAlignment(Qt::AlignCenter);
    return logo;
}

} // namespace

MainWindow::MainWindow(const AppContext &context, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(context.window.label);
    setWindowTitle(context.window.title);
    setWindowIcon(QIcon(QPixmap::fromImage(context.icon)));
    setMinimumSize(context.window.minimumSize);
    // Only the maximum is pinned to the configured size, so a non-resizable window can still
    // shrink down to the minimum size.
    if (!context.window.resizable)
        setMaximumSize(context.window.size);
    resize(context.window.size);
    setCentralWidget(placeholderView(context.icon));
    installApplicationMenu(*this, context.identity);
    if (context.window.center)
        centerOnScreen();
}

void MainWindow::setClientView(QWidget *view)
{
    // QMainWindow takes ownership of the view.
    setCentralWidget(view);
}

void MainWindow::centerOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // With no primary screen the window keeps wherever it was placed.
    if (!screen)
        return;
    // Example: a 1000 by 700 frame centred on (960, 520) gets its top-left at (461, 171), since
    // QRect centres on width and height minus one, halved.
    QRect frame(QPoint(), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

} // namespace brivane::host
