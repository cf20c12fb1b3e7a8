/*
 * Draws one audit log entry as a bordered card. A tinted result badge, the action, the local time,
 * an identity line and an optional detail are all laid out by the constructor. The entry is copied
 * in, and render() recomputes every text and style sheet from that copy and the current look, so
 * it can be run again after a theme or language change.
 */
#include "settings/AuditCard.h"

#include "settings/SettingsStyle.h"
#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace brivane::client {

AuditCard::AuditCard(const WorkbenchLook &look, const AuditEntry &entry, QWidget *parent)
    : QFrame(parent), m_look(look), m_entry(entry), m_badge(new QLabel(this)), m_action(new QLabel(this)),
      m_time(new QLabel(this)), m_identity(new QLabel(this)), m_detail(new QLabel(this))
{
    setObjectName(QStringLiteral("auditCard"));
    m_badge->setObjectName(QStringLiteral("auditResult"));
    m_time->setObjectName(QStringLiteral("auditTime"));
    m_identity->setObjectName(QStringLiteral("auditIdentity"));
    m_detail->setObjectName(QStringLiteral("auditDetail"));
    m_detail->setWordWrap(true);
    // Plain text, so any markup in the entry's text is shown as typed rather than interpreted.
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_identity->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_action->setTextFormat(Qt::PlainText);
    m_badge->setTextFormat(Qt::PlainText);
    // Hidden when the entry has no detail; render() still sets its text to empty.
    m_detail->setVisible(entry.detail.has_value());

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(m_badge);
    top->addWidget(m_action, 1);
    top->addWidget(m_time);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(6);
    column->addLayout(top);
    column->addWidget(m_identity);
    column->addWidget(m_detail);
    render();
}

void AuditCard::render()
{
    const ThemeColors &colors = m_look.colors();
    // Accent is the tone for any result that is neither success nor blocked.
    QColor tone = colors.accent.color;
    if (auditToneOf(m_entry.result) == AuditTone::Success)
        tone = colors.green.color;
    else if (auditToneOf(m_entry.result) == AuditTone::Blocked)
        tone = colors.red.color;
    // An empty result shows as a dash, so the badge still has text.
    m_badge->setText(m_entry.result.isEmpty() ? QStringLiteral("-") : m_entry.result);
    restyle(m_badge,
            QStringLiteral("background-color: %1; color: %2; border-radius: 4px; padding: 1px 6px;"
                           " font-size: %3px; font-weight: 700;")
                .arg(settingsstyle::rgba(tone, 0x26), tone.name())
                .arg(m_look.fontSize(-2)));
    m_action->setText(m_entry.actionType);
    restyle(m_action, settingsstyle::textSheet(m_look, colors.text.color, 0, 700));
    // Formatted for the look's current language.
    m_time->setText(localDateTimeText(m_entry.createdAt, m_look.language()));
    restyle(m_time, settingsstyle::textSheet(m_look, colors.textDim.color, -1));
    m_identity->setText(auditIdentityLine(m_entry));
    restyle(m_identity, settingsstyle::textSheet(m_look, colors.textSecondary.color, -1));
    m_detail->setText(m_entry.detail.value_or(QString()));
    restyle(m_detail, settingsstyle::textSheet(m_look, colors.textSecondary.color, -1));
    // The id selector keeps the border and background on the card instead of cascading to its
    // child labels.
    restyle(this,
            QStringLiteral("#auditCard { background-color: %1; border: 1px solid %2; border-radius: 8px; }")
                .arg(colors.bgPrimary.qss(), colors.border.qss()));
    // Badge text, action and time joined with spaces, read as one name by screen readers.
    setAccessibleName(m_badge->text() + QLatin1Char(' ') + m_entry.actionType + QLatin1Char(' ') +
                      m_time->text());
}

} // namespace brivane::client
