/*
 * Draws one theme of the picker as a checkable flat button painted in that theme's own colours;
 * only the focus ring uses the workbench's current accent. setCurrent sets the checked state and
 * repaints. paintEvent reads the checked and focus state to pick the rim, then draws the swatch
 * row, the elided label and, on the current card, the check mark.
 */
#include "settings/ThemeCard.h"

#include "widgets/WorkbenchLook.h"

#include <QPainter>

namespace brivane::client {
namespace {

constexpr int PADDING = 14;
constexpr int SWATCH = 18;
constexpr int SWATCH_GAP = 6;

} // namespace

ThemeCard::ThemeCard(const WorkbenchLook &look, const ThemeDefinition &theme, QWidget *parent)
    : FlatButton(look, parent), m_theme(theme)
{
    // The object name carries the theme's name, so each card can be found by theme.
    setObjectName(QStringLiteral("themeCard_") + theme.name);
    setCheckable(true);
    setText(theme.label);
    setAccessibleName(theme.label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ThemeCard::setCurrent(bool current)
{
    setChecked(current);
    update();
}

void ThemeCard::paintEvent(QPaintEvent *)
{
    const ThemeColors &own = m_theme.colors;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by one pixel so the 2 px rim of the current card is not clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const bool current = isChecked();
    QPen rim(current ? own.accent.color : own.border.color, current ? 2 : 1);
    // The dashed focus ring appears only on a card that is not current, because the current card's
    // accent rim already marks it.
    if (hasFocus() && !current)
        rim = QPen(m_look.colors().accent.color, 1.5, Qt::DashLine);
    painter.setPen(rim);
    painter.setBrush(own.bgPrimary.color);
    painter.drawRoundedRect(box, 10, 10);

    qreal x = PADDING;
    const qreal swatchTop = PADDING;
    // Four swatches, 18 px wide at a 24 px step: their left edges are x = 14, 38, 62 and 86, so
    // the last one ends at 104.
    for (const ThemeColor *swatch : {&own.bgPrimary, &own.bgSecondary, &own.accent, &own.green}) {
        painter.setPen(QPen(own.border.color, 1));
        painter.setBrush(swatch->color);
        painter.drawEllipse(QRectF(x, swatchTop, SWATCH, SWATCH));
        x += SWATCH + SWATCH_GAP;
    }

    painter.setFont(m_look.font(0, QFont::DemiBold));
    painter.setPen(own.text.color);
    // At the 92 px height the label box starts at 14 + 18 + 10 = 42 and is 92 - 42 - 14 + 4 = 40
    // px tall; 24 px stay free on the right for the check mark.
    const QRect label(PADDING, int(swatchTop + SWATCH + 10), width() - 2 * PADDING - 24,
                      height() - int(swatchTop + SWATCH + 10) - PADDING + 4);
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(m_theme.label, Qt::ElideRight, label.width()));
    if (current) {
        painter.setFont(m_look.font(3, QFont::Bold));
        painter.setPen(own.accent.color);
        painter.drawText(QRect(width() - PADDING - 24, PADDING - 4, 24, 28), Qt::AlignRight | Qt::AlignTop,
                         QStringLiteral("✓"));
    }
}

} // namespace brivane::client
