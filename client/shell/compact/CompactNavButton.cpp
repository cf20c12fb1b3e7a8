/*
 * Paints a checkable navigation button itself: a rounded tint while checked, then the glyph with
 * its label centred below, both in the same ink.
 */
#include "compact/CompactNavButton.h"

#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QPainter>

namespace brivane::client {

namespace {

constexpr int ICON_SIZE = 20;
constexpr int LABEL_STEP = -2;

} // namespace

CompactNavButton::CompactNavButton(const WorkbenchLook &look, Glyph glyph, QWidget *parent)
    : FlatButton(look, parent), m_glyph(glyph)
{
    setCheckable(true);
}

void CompactNavButton::setLabel(const QString &label)
{
    setText(label);
    setAccessibleName(label);
    update();
}

QSize CompactNavButton::sizeHint() const
{
    // A fixed hint; the navigation bar stretches the buttons to share its width.
    return {64, 52};
}

void CompactNavButton::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = m_look.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.accentSoft.color);
        painter.drawRoundedRect(box, 10, 10);
    }
    const QColor ink = isChecked() ? colors.text.color : colors.textDim.color;
    // The label is two font steps below the base size, demi-bold while checked.
    const QFont font = m_look.font(LABEL_STEP, isChecked() ? QFont::DemiBold : QFont::Normal);
    const int labelHeight = QFontMetrics(font).height();
    // The icon, a 3-pixel gap and the label are centred as one block: with a 14-pixel label the
    // block is 37 pixels tall and starts 18.5 pixels above the box's centre.
    const qreal top = box.center().y() - (ICON_SIZE + 3 + labelHeight) / 2.0;
    paintGlyph(painter, m_glyph, QRectF(box.center().x() - ICON_SIZE / 2.0, top, ICON_SIZE, ICON_SIZE), ink);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(box.left(), top + ICON_SIZE + 3, box.width(), labelHeight), Qt::AlignCenter,
                     text());
}

} // namespace brivane::client
