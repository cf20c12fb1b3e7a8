#include "editor/EditorBackdrop.h"

#include <QEvent>
#include <QPainter>

namespace brivane::client {

EditorBackdrop::EditorBackdrop(QWidget *window) : QWidget(window)
{
    setObjectName(QStringLiteral("connectionEditorBackdrop"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    window->installEventFilter(this);
}

void EditorBackdrop::cover()
{
    setGeometry(parentWidget()->rect());
    raise();
    show();
}

bool EditorBackdrop::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void EditorBackdrop::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 0x73));
}

} // namespace brivane::client
