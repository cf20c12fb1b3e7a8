/*
 * Shows the vault block made by the caller, or a placeholder when none is made, above the recent
 * audit entries. The list follows RecentAuditStore. Each changed signal runs renderAudits, which
 * toggles the loading and empty labels and rebuilds one AuditCard per entry. render restyles
 * everything for the current theme and language and then rebuilds the list as well.
 */
#include "settings/SecurityPage.h"

#include "settings/AuditCard.h"
#include "settings/RecentAuditStore.h"
#include "settings/SettingsStyle.h"
#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QLabel>
#include <QVBoxLayout>

namespace brivane::client {

SecurityPage::SecurityPage(const WorkbenchLook &look, RecentAuditStore &audits,
                           const SettingsVaultBlock &vault, QWidget *parent)
    : QWidget(parent), m_look(look), m_audits(audits),
      m_heading(settingsstyle::heading(QStringLiteral("securityHeading"), this)), m_vault(nullptr),
      m_auditHeading(settingsstyle::heading(QStringLiteral("auditHeading"), this)),
      m_loading(new QLabel(this)), m_empty(new QLabel(this)), m_list(new QVBoxLayout)
{
    setObjectName(QStringLiteral("securityPage"));
    // make may be absent or may return null. Both cases fall back to the placeholder, so m_vault
    // is never null after this block.
    if (vault.make)
        m_vault = vault.make(this);
    if (!m_vault) {
        m_placeholder = new QLabel(this);
        m_placeholder->setObjectName(QStringLiteral("vaultPlaceholder"));
        m_placeholder->setWordWrap(true);
        // m_placeholder is set only in the fallback case, and render checks it to decide whether
        // to write and style the placeholder text.
        m_vault = m_placeholder;
    }
    m_loading->setObjectName(QStringLiteral("auditLoading"));
    m_empty->setObjectName(QStringLiteral("auditEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_list->setSpacing(8);
    m_list->setContentsMargins(0, 0, 0, 0);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(settingsstyle::SECTION_SPACING);
    column->addWidget(m_heading);
    column->addWidget(m_vault);
    column->addSpacing(8);
    column->addWidget(m_auditHeading);
    column->addWidget(m_loading);
    column->addWidget(m_empty);
    // m_list was created without a parent; adding it here gives it to the page's layout.
    column->addLayout(m_list);
    column->addStretch(1);

    // Connected before render, so the store's updates reach the page from the start.
    connect(&m_audits, &RecentAuditStore::changed, this, &SecurityPage::renderAudits);
    render();
}

void SecurityPage::render()
{
    const ThemeColors &colors = m_look.colors();
    settingsstyle::renderHeading(m_heading, m_look, m_look.t(QStringLiteral("credentialCloudSync")));
    settingsstyle::renderHeading(m_auditHeading, m_look, m_look.t(QStringLiteral("recentAuditLogs")));
    // Restyles the audit heading after the shared heading render, so it looks unlike the page
    // heading.
    restyle(m_auditHeading, settingsstyle::textSheet(m_look, colors.text.color, 1, 650));
    if (m_placeholder) {
        m_placeholder->setText(m_look.t(QStringLiteral("vaultSyncUnavailable")));
        m_placeholder->setAccessibleName(m_placeholder->text());
        // The three colours are filled in by one arg call; the font size is a separate arg call
        // and fills %4.
        restyle(m_placeholder,
                QStringLiteral("#vaultPlaceholder { background-color: %1; border: 1px dashed %2;"
                               " border-radius: 10px; padding: 18px; color: %3; font-size: %4px; }")
                    .arg(colors.bgPrimary.qss(), colors.border.qss(), colors.textDim.qss())
                    .arg(m_look.fontSize(-1)));
    }
    m_loading->setText(m_look.t(QStringLiteral("testing")));
    restyle(m_loading, settingsstyle::textSheet(m_look, colors.textDim.color, -1));
    m_empty->setText(m_look.t(QStringLiteral("noAuditLogs")));
    m_empty->setAccessibleName(m_empty->text());
    restyle(m_empty,
            QStringLiteral("#auditEmpty { background-color: %1; border: 1px solid %2; border-radius: 8px;"
                           " padding: 20px; color: %3; font-size: %4px; }")
                .arg(colors.bgPrimary.qss(), colors.border.qss(), colors.textDim.qss())
                .arg(m_look.fontSize(-1)));
    // A theme or language change also rebuilds the cards, so they are recreated with the current
    // look.
    renderAudits();
}

void SecurityPage::renderAudits()
{
    const RecentAuditStore::State &state = m_audits.state();
    m_loading->setVisible(state.loading);
    // The empty message appears only after loading has ended with no entries; while loading, only
    // the loading label is shown.
    m_empty->setVisible(!state.loading && state.entries.isEmpty());
    // Old cards are deleted before every rebuild; deleting a widget also takes it out of m_list.
    qDeleteAll(m_cards);
    m_cards.clear();
    // While loading, no cards are shown, so stale entries never sit beside the loading text.
    if (state.loading)
        return;
    for (const AuditEntry &entry : state.entries) {
        auto *card = new AuditCard(m_look, entry, this);
        m_list->addWidget(card);
        m_cards.append(card);
    }
}

} // namespace brivane::client
