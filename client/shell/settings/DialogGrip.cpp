/*
 * Draws the dialog's resize grip and turns left-button presses and held-button moves into signals
 * carrying global positions; the owning dialog works out the new size from them. A factory
 * installed once per process makes assistive tools see the widget with the Grip role.
 */
#include "settings/DialogGrip.h"

#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>

namespace brivane::client {
namespace {

// Screen readers meet the grip as a grip, not as a bare pane.
QAccessibleInterface *gripAccessible(const QString &className, QObject *object)
{
    // Qt asks installed factories for every class it builds accessibles for. Returning null for
    // anything else leaves those classes to the other factories and the defaults.
    if (className != QLatin1String("brivane::client::DialogGrip") || !object || !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Grip);
}

} // namespace

DialogGrip::DialogGrip(const WorkbenchLook &look, QWidget *parent) : QWidget(parent), m_look(look)
{
    setObjectName(QStringLiteral("settingsResizeGrip"));
    setFixedSize(SIZE, SIZE);
    setCursor(Qt::SizeFDiagCursor);
    // A function-local static, so the factory is installed once however many grips are built.
    static const bool registered = [] {
        QAccessible::installFactory(gripAccessible);
        return true;
    }();
    Q_UNUSED(registered);
    render();
}

void DialogGrip::render()
{
    setAccessibleName(m_look.t(QStringLiteral("resizeDialog")));
    setToolTip(accessibleName());
    update();
}

void DialogGrip::mousePressEvent(QMouseEvent *event)
{
    // Other buttons are ignored so the press can propagate to the parent widget.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_dragging = true;
    Q_EMIT pressed(event->globalPosition().toPoint());
}

void DialogGrip::mouseMoveEvent(QMouseEvent *event)
{
    // A move counts only while the left button is still held, so hovering after a press does not
    // resize.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        Q_EMIT dragged(event->globalPosition().toPoint());
}

void DialogGrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_look.colors().textDim.color, 1.2, Qt::SolidLine, Qt::RoundCap));
    // Three short diagonals towards the corner.
    for (int offset : {5, 9, 13})
        painter.drawLine(QPointF(SIZE - 4, SIZE - 4 - offset), QPointF(SIZE - 4 - offset, SIZE - 4));
}

} // namespace brivane::client
