/*
 * Paints a small flat button that shows a copy icon, or a check mark while it is marked done.
 * setDone repaints only when the state actually changes, and the icon's colour follows both the
 * done state and the hover state.
 */
#include "views/CopyIconButton.h"

#include "theme/ThemePalettes.h"
#include "widgets/Glyph.h"
#include "widgets/WorkbenchLook.h"

#include <QPainter>
#include <QPainterPath>

namespace brivane::client {

CopyIconButton::CopyIconButton(const WorkbenchLook &look, QWidget *parent) : FlatButton(look, parent)
{
}

void CopyIconButton::setDone(bool done)
{
    if (m_done == done)
        return;
    m_done = done;
    update();
}

void CopyIconButton::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = m_look.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBox(painter, underMouse() ? colors.bgHover.color : Qt::transparent, 6);

    // A 24-unit icon in a 14 px square, as the shared glyphs are drawn.
    const qreal side = 14;
    const QRectF square((width() - side) / 2, (height() - side) / 2, side, side);
    painter.translate(square.topLeft());
    // With side 14 the factor is 14/24, about 0.583, so the glyph point (20, 6.5) lands near
    // (11.7, 3.8) inside the square.
    painter.scale(side / 24.0, side / 24.0);
    QPainterPath path;
    if (m_done) {
        addPolyline(path, {{4, 12.5}, {9.5, 18}, {20, 6.5}});
    } else {
        path.addRoundedRect(QRectF(8, 8, 12, 12), 2.5, 2.5);
        // The back sheet stops at (16, 8) and (8, 16), the edges of the front rectangle, so it is
        // drawn only where the front one does not cover it.
        addPolyline(path, {{16, 8}, {16, 5.5}, {14.5, 4}, {5.5, 4}, {4, 5.5}, {4, 14.5}, {5.5, 16}, {8, 16}});
    }
    const QColor ink = m_done ? colors.green.color : underMouse() ? colors.text.color : colors.textDim.color;
    painter.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

} // namespace brivane::client
