/*
 * One checkable entry of the settings section list. Its label comes from the section table through
 * the look's translation, and paintEvent draws the icon and label itself. The dialog calls
 * setCurrent and render whenever the section, language or theme changes.
 */
#include "settings/SectionButton.h"

#include "settings/SectionGlyph.h"
#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QPainter>

namespace brivane::client {
namespace {

constexpr int HEIGHT = 38;
constexpr int ICON = 16;
constexpr int PADDING = 12;
constexpr int GAP = 10;

} // namespace

SectionButton::SectionButton(const WorkbenchLook &look, SettingsSection section, QWidget *parent)
    : FlatButton(look, parent), m_section(section)
{
    setObjectName(QStringLiteral("settingsSection_") + settingsSectionEntry(section).name);
    setCheckable(true);
    render();
}

void SectionButton::setCurrent(bool current)
{
    // m_current drives the painting; the checked state is kept in step with it.
    m_current = current;
    setChecked(current);
    update();
}

void SectionButton::render()
{
    setText(m_look.t(settingsSectionEntry(m_section).labelKey));
    setAccessibleName(text());
    // A new label changes sizeHint, so the layout has to be told.
    updateGeometry();
    update();
}

QSize SectionButton::sizeHint() const
{
    // Measured in bold, the widest way the label is ever drawn, so becoming current never elides
    // it. For example: 12·2 + 16 + 10 + advance + 4 = 54 + advance, by 38 high.
    const QFontMetrics metrics(m_look.font(0, QFont::Bold));
    // A little slack: the label must never be elided at its own width.
    return {PADDING * 2 + ICON + GAP + metrics.horizontalAdvance(text()) + 4, HEIGHT};
}

void SectionButton::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = m_look.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The current entry keeps the hover background even without the mouse over it.
    paintBox(painter, m_current || underMouse() ? colors.bgHover.color : QColor(Qt::transparent), 6);
    const QColor ink = m_current ? colors.accent.color : colors.textSecondary.color;
    paintSectionGlyph(painter, m_section, QRectF(PADDING, (height() - ICON) / 2.0, ICON, ICON), ink);
    painter.setFont(m_look.font(0, m_current ? QFont::Bold : QFont::Normal));
    painter.setPen(m_current ? colors.accent.color : colors.text.color);
    // The label starts after the padding, the icon and the gap: 12 + 16 + 10 = 38 px from the
    // left.
    const QRect label = rect().adjusted(PADDING + ICON + GAP, 0, -PADDING, 0);
    // Elided when the button is narrower than its hint, for instance in the fixed-width wide list.
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, label.width()));
}

} // namespace brivane::client
