/*
 * Draws the account menu's button as a rounded pill. It contains a round badge with the label's
 * first letter, the label itself when setLabelShown(true), and a down chevron. sizeHint() and
 * paintEvent() lay out the same row from the same constants, so a change to a constant affects
 * both the reserved width and the drawing. The label is always measured and drawn through
 * shownLabel(), so the text never exceeds MAX_TEXT_WIDTH.
 */
#include "workbench/topbar/AccountButton.h"

#include "theme/ThemePalettes.h"
#include "widgets/Glyph.h"
#include "widgets/WorkbenchLook.h"

#include <QFontMetrics>
#include <QPainter>

namespace brivane::client {

namespace {

constexpr int HEIGHT = 32;
constexpr int BADGE = 24;
constexpr int INSET = 4;
constexpr int GAP = 8;
constexpr int CHEVRON = 14;

} // namespace

AccountButton::AccountButton(const WorkbenchLook &look, QWidget *parent) : FlatButton(look, parent) { }

void AccountButton::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    setAccessibleName(label);
    setToolTip(label);
    // The hinted width depends on the label whenever it is shown, so the layout has to ask again.
    updateGeometry();
    update();
}

void AccountButton::setLabelShown(bool shown)
{
    if (shown == m_labelShown)
        return;
    m_labelShown = shown;
    updateGeometry();
    update();
}

QString AccountButton::shownLabel() const
{
    // For example, a name 200 px wide in this font is cut with an ellipsis at 120 px.
    return QFontMetrics(m_look.font(0, QFont::Medium)).elidedText(m_label, Qt::ElideRight, MAX_TEXT_WIDTH);
}

void AccountButton::setMenuOpen(bool open)
{
    m_menuOpen = open;
    update();
}

QSize AccountButton::sizeHint() const
{
    // Without a label this gives 4 + 24 + 4 + 14 + 6 = 52 px. A shown label adds 4 px of extra gap
    // plus its elided width.
    int width = INSET + BADGE + 4 + CHEVRON + 6;
    if (m_labelShown)
        width += GAP - 4 + QFontMetrics(m_look.font(0, QFont::Medium)).horizontalAdvance(shownLabel());
    return {width, HEIGHT};
}

void AccountButton::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = m_look.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Qt::transparent;
    // An open menu keeps the pressed fill after the mouse leaves, so the button reads as active
    // while its menu shows.
    if (m_menuOpen || isDown())
        fill = colors.bgTertiary.color;
    else if (underMouse())
        fill = colors.bgHover.color;
    // A radius of half the 32 px height gives fully round ends.
    paintBox(painter, fill, HEIGHT / 2.0);

    const QRectF badge(INSET, (height() - BADGE) / 2.0, BADGE, BADGE);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.accentSoft.color);
    painter.drawEllipse(badge);
    painter.setPen(QPen(colors.accent.color, 1));
    painter.setBrush(Qt::NoBrush);
    // Insetting by half a pixel keeps the 1 px ring on whole pixels inside the filled disc.
    painter.drawEllipse(badge.adjusted(0.5, 0.5, -0.5, -0.5));
    const QString initial = m_label.trimmed().left(1).toUpper();
    // An empty or all-blank label shows the user glyph instead of a letter.
    if (initial.isEmpty()) {
        paintGlyph(painter, Glyph::User, badge.adjusted(4, 4, -4, -4), colors.accent.color);
    } else {
        painter.setFont(m_look.font(-1, QFont::DemiBold));
        painter.setPen(colors.accent.color);
        painter.drawText(badge, Qt::AlignCenter, initial);
    }

    // The chevron starts 4 px after the badge when there is no label. Otherwise it starts 2 px
    // after the text, which itself begins 8 px after the badge.
    int x = INSET + BADGE + 4;
    if (m_labelShown) {
        x += GAP - 4;
        painter.setFont(m_look.font(0, QFont::Medium));
        painter.setPen(colors.text.color);
        const QString shown = shownLabel();
        const int textWidth = painter.fontMetrics().horizontalAdvance(shown);
        // The extra pixel keeps the last glyph from being clipped by a rect exactly as wide as the
        // measured advance.
        painter.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        x += textWidth + 2;
    }
    paintGlyph(painter, Glyph::ChevronDown, QRectF(x, (height() - CHEVRON) / 2.0, CHEVRON, CHEVRON),
               colors.textSecondary.color);
}

} // namespace brivane::client
