/*
 * Paints one link row of the about box: a hover background, the label on the left and an
 * external-link glyph at the right edge. On hover the glyph turns to the accent colour while the
 * label keeps the text colour.
 */
#include "settings/LinkRow.h"

#include "theme/ThemePalettes.h"
#include "widgets/Glyph.h"
#include "widgets/WorkbenchLook.h"

#include <QPainter>

namespace brivane::client {
namespace {

constexpr int HEIGHT = 44;
constexpr int PADDING = 16;
// Side of the glyph square. The label's rect ends ARROW + 8 px before the right padding, so text
// never runs under the glyph.
constexpr int ARROW = 14;

} // namespace

LinkRow::LinkRow(const WorkbenchLook &look, QWidget *parent) : FlatButton(look, parent)
{
    // Expanding lets the row fill its column; the height stays fixed.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LinkRow::setLabel(const QString &label)
{
    setText(label);
    setAccessibleName(label);
    update();
}

QSize LinkRow::sizeHint() const
{
    // Width 200 is only a hint, and the height is always 44.
    return {200, HEIGHT};
}

void LinkRow::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = m_look.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBox(painter, underMouse() ? colors.bgHover.color : QColor(Qt::transparent), 6);
    painter.setFont(m_look.font(0));
    painter.setPen(colors.text.color);
    painter.drawText(rect().adjusted(PADDING, 0, -PADDING - ARROW - 8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
    paintGlyph(painter, Glyph::ExternalLink,
               QRectF(width() - PADDING - ARROW, (height() - ARROW) / 2.0, ARROW, ARROW),
               underMouse() ? colors.accent.color : colors.textDim.color);
}

} // namespace brivane::client
