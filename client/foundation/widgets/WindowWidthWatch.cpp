/*
 * Reports the width of a widget's top-level window through a callback. It filters the target for
 * show and reparenting events, and that window for resizes.
 */
#include "widgets/WindowWidthWatch.h"

#include <QEvent>
#include <QWidget>

namespace brivane::client {

WindowWidthWatch::WindowWidthWatch(QWidget *target, std::function<void(int width)> onWidth)
    : QObject(target), m_target(target), m_onWidth(std::move(onWidth))
{
    // Parented to the target, the watch is deleted with it.
    target->installEventFilter(this);
    if (target->isVisible())
        follow();
}

bool WindowWidthWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange))
        follow();
    else if (watched == m_window && event->type() == QEvent::Resize)
        m_onWidth(m_window->width());
    return QObject::eventFilter(watched, event);
}

void WindowWidthWatch::follow()
{
    QWidget *window = m_target->window();
    if (window != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        // When the target is itself the window, its filter is already installed.
        if (window != m_target)
            window->installEventFilter(this);
    }
    // Each follow reports the current width at once.
    m_onWidth(window->width());
}

} // namespace brivane::client
