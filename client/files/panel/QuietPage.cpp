/*
 * Shows a placeholder page of three centred labels: badge, title and hint. Their texts come from a
 * function the caller supplies. render() runs at construction and on every look change, and it
 * calls that function again each time so the texts follow the current language. It then restyles
 * the labels with the look's colours and font sizes.
 */
#include "panel/QuietPage.h"

#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QLabel>
#include <QVBoxLayout>

namespace brivane::client {

QuietPage::QuietPage(const WorkbenchLook &look, TextSource texts, QWidget *parent)
    : QWidget(parent), m_look(look), m_texts(std::move(texts))
{
    m_badge = new QLabel(this);
    m_badge->setAlignment(Qt::AlignCenter);
    m_title = new QLabel(this);
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    m_hint = new QLabel(this);
    m_hint->setAlignment(Qt::AlignHCenter);
    m_hint->setWordWrap(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 48, 20, 20);
    column->setSpacing(8);
    column->addWidget(m_badge, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    column->addWidget(m_title);
    column->addWidget(m_hint);
    column->addStretch(1);
    connect(&look, &WorkbenchLook::changed, this, &QuietPage::render);
    render();
}

void QuietPage::render()
{
    const ThemeColors &colors = m_look.colors();
    const Texts texts = m_texts();
    m_badge->setText(texts.badge);
    // An empty badge text hides the badge label completely instead of showing an empty pill.
    m_badge->setVisible(!texts.badge.isEmpty());
    m_title->setText(texts.title);
    m_hint->setText(texts.hint);
    setAccessibleName(texts.title);
    // The badge background is the accent colour at alpha 36 of 255; an accent of (0, 120, 215)
    // becomes rgba(0, 120, 215, 36).
    const QColor tint = colors.accent.color;
    restyle(
        m_badge,
        QStringLiteral("font-size: %1px; font-weight: 700; letter-spacing: 1px; color: %2;"
                       " background-color: %3; border-radius: 8px; padding: 6px 10px;")
            .arg(m_look.fontSize(-3))
            .arg(colors.accent.color.name())
            .arg(QStringLiteral("rgba(%1, %2, %3, 36)").arg(tint.red()).arg(tint.green()).arg(tint.blue())));
    restyle(m_title,
            QStringLiteral("font-size: %1px; font-weight: 600; color: %2;")
                .arg(m_look.fontSize(0))
                .arg(colors.textSecondary.color.name()));
    restyle(m_hint,
            QStringLiteral("font-size: %1px; color: %2;")
                .arg(m_look.fontSize(-2))
                .arg(colors.textDim.color.name()));
}

} // namespace brivane::client
