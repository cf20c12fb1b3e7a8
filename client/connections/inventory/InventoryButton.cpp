/*
 * Draws an icon button by hand: a rounded box that darkens when the button is pressed or hovered,
 * and a glyph sized from the button's side and colored by its enabled, hover and danger state.
 */
#include "inventory/InventoryButton.h"

#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QPainter>

#include <cmath>

namespace brivane::client {

InventoryButton::InventoryButton(const WorkbenchLook &look, InventoryGlyph glyph, QWidget *parent)
    : FlatButton(look, parent), m_glyph(glyph)
{
}

void InventoryButton::setGlyph(InventoryGlyph glyph)
{
    // The button repaints only when the glyph actually changes.
    if (m_glyph != glyph) {
        m_glyph = glyph;
        update();
    }
}

void InventoryButton::setTitle(const QString &title)
{
    setToolTip(title);
    setAccessibleName(title);
}

void InventoryButton::setSide(int side)
{
    m_side = side;
    // updateGeometry makes the layout ask for the button's size again after the side changes.
    updateGeometry();
}

void InventoryButton::setRotation(qreal degrees)
{
    m_rotation = degrees;
    update();
}

void InventoryButton::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = m_look.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled button shows no hover.
    const bool hovered = isEnabled() && underMouse();
    QColor fill = Qt::transparent;
    if (isDown())
        fill = colors.bgTertiary.color;
    else if (hovered)
        fill = colors.bgHover.color;
    paintBox(painter, fill, 6);

    QColor ink = colors.textSecondary.color;
    // A danger button turns red only while it is hovered.
    if (!isEnabled())
        ink = colors.textDim.color;
    else if (hovered)
        ink = m_danger ? colors.red.color : colors.text.color;
    // The glyph takes 62% of the side, rounded, and is centred in the widget: a 24 px side gives
    // 15 px and a 34 px side gives 21 px.
    const qreal icon = std::round(m_side * 0.62);
    paintInventoryGlyph(painter, m_glyph, QRectF((width() - icon) / 2, (height() - icon) / 2, icon, icon),
                        ink, m_rotation);
}

} // namespace brivane::client
