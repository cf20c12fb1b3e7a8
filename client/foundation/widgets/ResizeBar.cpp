/*
 * Turns left-button drags on a thin bar into dragStarted, dragged and dragFinished signals
 * carrying global pointer positions. A press sets the dragging flag and an application override
 * cursor. finish clears both and is reached from release and hide; the destructor restores only
 * the cursor. Hover and drag change only how the line is painted.
 */
#include "widgets/ResizeBar.h"

#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace brivane::client {

ResizeBar::ResizeBar(const WorkbenchLook &look, Qt::Orientation orientation, int lineWidth, QWidget *parent)
    : QWidget(parent), m_look(look), m_orientation(orientation), m_lineWidth(lineWidth)
{
    // A vertical bar separates columns, so it shows the left-right split cursor.
    setCursor(orientation == Qt::Vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
    connect(&look, &WorkbenchLook::changed, this, qOverload<>(&QWidget::update));
}

ResizeBar::~ResizeBar()
{
    if (m_dragging)
        QGuiApplication::restoreOverrideCursor();
}

void ResizeBar::setOrientation(Qt::Orientation orientation)
{
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    setCursor(orientation == Qt::Vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
    update();
}

void ResizeBar::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = m_look.colors();
    QPainter painter(this);
    QColor color = colors.border.color;
    if (m_dragging)
        color = colors.accent.color;
    else if (m_hovered) {
        color = colors.accent.color;
        color.setAlphaF(0.55);
    }
    // The line sits in the middle of the grab area; while active it fills the area, up to 3 px.
    const int line = (m_dragging || m_hovered) ? std::max(m_lineWidth, std::min(3, width())) : m_lineWidth;
    // With lineWidth 1 on a 5-px bar, hover draws max(1, min(3, 5)) = 3 px at x = 1. A bar
    // narrower than 3 px is filled across its whole width.
    if (m_orientation == Qt::Vertical)
        painter.fillRect(QRect((width() - line) / 2, 0, line, height()), color);
    else
        painter.fillRect(QRect(0, (height() - line) / 2, width(), line), color);
}

void ResizeBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        // Other buttons go to QWidget as usual and start no drag.
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    // The override cursor keeps the split cursor while the pointer leaves the bar. Each one must
    // be matched by restoreOverrideCursor in finish or in the destructor.
    QGuiApplication::setOverrideCursor(cursor());
    update();
    Q_EMIT dragStarted(event->globalPosition().toPoint());
}

void ResizeBar::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        Q_EMIT dragged(event->globalPosition().toPoint());
}

void ResizeBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragging && event->button() == Qt::LeftButton) {
        // The release position is sent as a last dragged before dragFinished.
        Q_EMIT dragged(event->globalPosition().toPoint());
        finish();
    }
}

void ResizeBar::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void ResizeBar::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void ResizeBar::hideEvent(QHideEvent *)
{
    // A bar hidden mid-drag gets no release, so the drag ends here and the override cursor is
    // dropped.
    finish();
}

void ResizeBar::finish()
{
    if (!m_dragging)
        return;
    m_dragging = false;
    QGuiApplication::restoreOverrideCursor();
    update();
    Q_EMIT dragFinished();
}

} // namespace brivane::client
