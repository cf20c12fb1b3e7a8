/*
 * Settings page for appearance. A font-size slider writes its value into the shared
 * PendingSettings and emits edited(). One theme card per theme definition sets the theme on the
 * ThemeStore at once. placeCards lays the cards in two columns, or one in compact mode, and
 * render() re-reads the pending size and the current theme.
 */
#include "settings/AppearancePage.h"

#include "settings/PendingSettings.h"
#include "settings/SettingsStyle.h"
#include "settings/SizeSliderRow.h"
#include "settings/ThemeCard.h"
#include "theme/ThemeStore.h"
#include "widgets/WorkbenchLook.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace brivane::client {

AppearancePage::AppearancePage(const WorkbenchLook &look, PendingSettings &pending, ThemeStore &themes,
                               QWidget *parent)
    : QWidget(parent), m_look(look), m_pending(pending), m_themes(themes),
      m_heading(settingsstyle::heading(QStringLiteral("appearanceHeading"), this)),
      m_uiFontSize(new SizeSliderRow(look, QStringLiteral("uiFontSize"), kUiFontSizeRule.minimum,
                                     kUiFontSizeRule.maximum, this)),
      m_grid(new QGridLayout)
{
    setObjectName(QStringLiteral("appearancePage"));
    m_grid->setSpacing(12);
    for (const ThemeDefinition &theme : themeDefinitions()) {
        auto *card = new ThemeCard(look, theme, this);
        m_cards.append(card);
        // Applies the theme immediately and does not emit edited, so nothing is left pending for
        // it.
        connect(card, &ThemeCard::clicked, this, [this, name = theme.name] { m_themes.setTheme(name); });
    }
    placeCards();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(settingsstyle::SECTION_SPACING);
    column->addWidget(m_heading);
    column->addWidget(m_uiFontSize);
    column->addSpacing(6);
    column->addLayout(m_grid);
    column->addStretch(1);

    connect(m_uiFontSize, &SizeSliderRow::edited, this, [this](int value) {
        m_pending.uiFontSize = value;
        Q_EMIT edited();
    });
    render();
}

void AppearancePage::setCompact(bool compact)
{
    // Relayout happens only when the mode actually changes.
    if (m_compact == compact)
        return;
    m_compact = compact;
    placeCards();
}

void AppearancePage::placeCards()
{
    // Cards are taken out first and re-added at new cells. For example, card 3 lands at row 1,
    // column 1 with two per row, and at row 3, column 0 with one.
    for (ThemeCard *card : m_cards)
        m_grid->removeWidget(card);
    const int perRow = m_compact ? 1 : 2;
    for (int i = 0; i < m_cards.size(); ++i)
        m_grid->addWidget(m_cards[i], i / perRow, i % perRow);
}

void AppearancePage::render()
{
    settingsstyle::renderHeading(m_heading, m_look, m_look.t(QStringLiteral("appearanceSettings")));
    // The slider shows the pending value, so an unsaved edit survives a re-render.
    m_uiFontSize->setValue(m_pending.uiFontSize);
    m_uiFontSize->render();
    // A card is marked current when its theme name equals the store's current theme.
    for (ThemeCard *card : m_cards)
        card->setCurrent(card->themeName() == m_themes.currentTheme());
}

} // namespace brivane::client
