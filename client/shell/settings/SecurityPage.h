/*
 * Declares the security page. The accessors expose its vault block, the audit status labels and
 * the current cards.
 */
#pragma once

#include "settings/SettingsVaultBlock.h"

#include <QList>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace brivane::client {

class AuditCard;
class RecentAuditStore;
class WorkbenchLook;

// The cloud vault block (or its placeholder) and the account's recent audit entries.
class SecurityPage : public QWidget
{
    Q_OBJECT
public:
    // look and audits are held by reference and must outlive the page. vault is read only by the
    // constructor.
    SecurityPage(const WorkbenchLook &look, RecentAuditStore &audits, const SettingsVaultBlock &vault,
                 QWidget *parent = nullptr);

    void render();

    // Either the widget that vault.make returned or the placeholder label.
    QWidget *vaultBlock() const { return m_vault; }
    QLabel *auditLoading() const { return m_loading; }
    QLabel *auditEmpty() const { return m_empty; }
    // The list is rebuilt on every store change, so pointers from an earlier call may already be
    // deleted.
    const QList<AuditCard *> &auditCards() const { return m_cards; }

private:
    void renderAudits();

    const WorkbenchLook &m_look;
    RecentAuditStore &m_audits;
    QLabel *m_heading;
    QWidget *m_vault;
    // Non-null only when vault.make gave no widget.
    QLabel *m_placeholder = nullptr;
    QLabel *m_auditHeading;
    QLabel *m_loading;
    QLabel *m_empty;
    QVBoxLayout *m_list;
    QList<AuditCard *> m_cards;
};

} // namespace brivane::client
