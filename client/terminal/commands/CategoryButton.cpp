/*
 * Paints a checkable button for one command category that stretches sideways. It draws a rounded
 * box whose fill follows the checked and hover state, then the category glyph, a chevron, a
 * right-aligned count and the name, elided to fit. setLabels keeps the name as the button text and
 * the count in a field, exposes both to accessibility and asks for a repaint. Colours and fonts
 * are read from the shared look on every paint, so a theme change appears on the next repaint.
 */
#include "commands/CategoryButton.h"

#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QFontMetrics>
#include <QPainter>

namespace brivane::client {

namespace {

// The fixed height, the glyph size and the inset from each edge, shared by the size hints and
// paintEvent.
constexpr int HEIGHT = 38;
constexpr int ICON = 16;
constexpr int PADDING = 10;

} // namespace

CategoryButton::CategoryButton(const WorkbenchLook &look, Glyph glyph, QWidget *parent)
    : FlatButton(look, parent), m_glyph(glyph)
{
    setCheckable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CategoryButton::setLabels(const QString &name, const QString &count)
{
    setText(name);
    m_count = count;
    setAccessibleName(name);
    setAccessibleDescription(count);
    update();
}

QSize CategoryButton::sizeHint() const
{
    const QFontMetrics metrics(m_look.font(-1, QFont::Medium));
    // The name's width plus 80 pixels kept for the count and the chevron. For a 100-pixel name
    // this gives 20 + 16 + 8 + 100 + 80 = 224.
    return {PADDING * 2 + ICON + 8 + metrics.horizontalAdvance(text()) + 80, HEIGHT};
}

QSize CategoryButton::minimumSizeHint() const
{
    // Leaves out the name, so a layout may shrink the button until the name is fully elided.
    return {PADDING * 2 + ICON + 80, HEIGHT};
}

void CategoryButton::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = m_look.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only an enabled button shows hover, and the checked fill takes priority over hover.
    const bool hovered = isEnabled() && underMouse();
    paintBox(painter,
             isChecked()   ? colors.accentSoft.color
                 : hovered ? colors.bgHover.color
                           : colors.bgTertiary.color,
             7);

    const QColor ink = isChecked() ? colors.accent.color : colors.textSecondary.color;
    paintGlyph(painter, m_glyph, QRectF(PADDING, (height() - ICON) / 2.0, ICON, ICON), ink);

    // The chevron on the right, pointing down while open.
    const qreal cx = width() - PADDING - 5;
    const qreal cy = height() / 2.0;
    painter.setPen(QPen(colors.textDim.color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (isChecked())
        painter.drawPolyline(
            QPolygonF({QPointF(cx - 4, cy - 2), QPointF(cx, cy + 2), QPointF(cx + 4, cy - 2)}));
    else
        painter.drawPolyline(
            QPolygonF({QPointF(cx - 2, cy - 4), QPointF(cx + 2, cy), QPointF(cx - 2, cy + 4)}));

    const QFont countFont = m_look.font(-3);
    const int countWidth = QFontMetrics(countFont).horizontalAdvance(m_count);
    // The count ends 12 pixels left of the chevron's centre, and the name gets the space between
    // the glyph and the count.
    const int countRight = int(cx) - 12;
    painter.setFont(countFont);
    painter.setPen(colors.textDim.color);
    painter.drawText(QRect(countRight - countWidth, 0, countWidth, height()),
                     Qt::AlignRight | Qt::AlignVCenter, m_count);

    const int left = PADDING + ICON + 8;
    const QFont nameFont = m_look.font(-1, QFont::Medium);
    painter.setFont(nameFont);
    painter.setPen(isChecked() ? colors.accent.color : colors.text.color);
    // For a 300-pixel button, cx = 285 and countRight = 273. With a 20-pixel count the name gets
    // 273 - 20 - 8 - 34 = 211 pixels.
    const int nameWidth = countRight - countWidth - 8 - left;
    painter.drawText(QRect(left, 0, nameWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(nameFont).elidedText(text(), Qt::ElideRight, nameWidth));
}

} // namespace brivane::client
