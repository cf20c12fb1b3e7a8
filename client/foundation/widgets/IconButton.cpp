/*
 * Paints a flat button as a rounded box holding a Glyph, with an optional text label to its right.
 * The setters store state and schedule a repaint. Those that change the box or label size also
 * call updateGeometry, so layouts ask sizeHint again. paintEvent reads fill and ink colours from
 * the current theme on each paint.
 */
#include "widgets/IconButton.h"

#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QFontMetrics>
#include <QPainter>

namespace brivane::client {

namespace {

constexpr int LABEL_GAP = 6;
constexpr int LABEL_PADDING = 10;
constexpr qreal RADIUS = 7;

} // namespace

IconButton::IconButton(const WorkbenchLook &look, Glyph glyph, QWidget *parent)
    : FlatButton(look, parent), m_glyph(glyph)
{
}

void IconButton::setGlyph(Glyph glyph)
{
    // Unchanged values return early, so repeated calls cost no repaint.
    if (m_glyph == glyph)
        return;
    m_glyph = glyph;
    update();
}

void IconButton::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

void IconButton::setLabelStep(int step)
{
    m_labelStep = step;
    updateGeometry();
    update();
}

void IconButton::setBoxSize(int height, int iconSize)
{
    m_height = height;
    m_iconSize = iconSize;
    updateGeometry();
    update();
}

void IconButton::setToolTipText(const QString &text)
{
    setToolTip(text);
    if (this->text().isEmpty())
        setAccessibleName(text);
}

QSize IconButton::sizeHint() const
{
    // Without a label the button is a square of the box height.
    if (text().isEmpty())
        return {m_height, m_height};
    const QFontMetrics metrics(m_look.font(m_labelStep, QFont::Medium));
    // side is the inset around the icon. With height 32 and icon 18 it is 7, so a label with a
    // 40-px advance gives a width of 7 + 18 + 6 + 40 + 10 = 81.
    const int side = (m_height - m_iconSize) / 2;
    return {side + m_iconSize + LABEL_GAP + metrics.horizontalAdvance(text()) + LABEL_PADDING, m_height};
}

void IconButton::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = m_look.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const bool hovered = isEnabled() && underMouse();
    QColor fill = Qt::transparent;
    // Pressed wins over highlighted, which wins over hover; otherwise the box stays transparent.
    if (isDown())
        fill = colors.bgTertiary.color;
    else if (m_highlighted)
        fill = m_highlightFill == HighlightFill::Hover ? colors.bgHover.color : colors.accentSoft.color;
    else if (hovered)
        fill = colors.bgHover.color;
    paintBox(painter, fill, RADIUS);

    QColor ink = colors.textSecondary.color;
    // Disabled ink wins even over highlighted, so a disabled highlighted button still looks dim.
    if (!isEnabled())
        ink = colors.textDim.color;
    else if (m_highlighted)
        ink = colors.accent.color;
    else if (hovered)
        ink = colors.text.color;

    const int side = (height() - m_iconSize) / 2;
    // Icon-only buttons centre the icon horizontally. With a label, the icon sits as far from the
    // left edge as from the top.
    const int iconLeft = text().isEmpty() ? (width() - m_iconSize) / 2 : side;
    paintGlyph(painter, m_glyph, QRectF(iconLeft, side, m_iconSize, m_iconSize), ink);
    if (!text().isEmpty()) {
        painter.setFont(m_look.font(m_labelStep, QFont::Medium));
        painter.setPen(ink);
        const int left = iconLeft + m_iconSize + LABEL_GAP;
        painter.drawText(QRect(left, 0, width() - left - LABEL_PADDING + 2, height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
    }
}

} // namespace brivane::client
