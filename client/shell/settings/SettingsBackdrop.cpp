/*
 * A child of the top window that paints half-transparent black over all of it. It ignores the
 * mouse, stays hidden until cover is called, and follows the window's resizes.
 */
#include "settings/SettingsBackdrop.h"

#include <QEvent>
#include <QPainter>

namespace brivane::client {

SettingsBackdrop::SettingsBackdrop(QWidget *window) : QWidget(window)
{
    setObjectName(QStringLiteral("settingsBackdrop"));
    // Mouse events pass through to whatever lies underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    // The filter is what keeps the backdrop the window's size while the window changes.
    window->installEventFilter(this);
}

void SettingsBackdrop::cover()
{
    setGeometry(parentWidget()->rect());
    // raise puts it above the window's other children, which may have been added after it.
    raise();
    show();
}

bool SettingsBackdrop::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void SettingsBackdrop::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 128));
}

} // namespace brivane::client
