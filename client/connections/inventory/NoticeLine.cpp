/*
 * A rounded notice banner: wrapping text beside a flat dismiss button. The tone picks red or the
 * accent colour for the tinted background, and red or normal ink for the text. render reapplies
 * fonts, colours and translated button labels whenever the look changes, and paintEvent draws the
 * background from the current theme. Clicking the button only emits dismissed; hiding or removing
 * the line is up to whoever listens.
 */
#include "inventory/NoticeLine.h"

#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"
#include "widgets/WrappingText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace brivane::client {

NoticeLine::NoticeLine(const WorkbenchLook &look, Tone tone, QWidget *parent)
    : QWidget(parent), m_look(look), m_tone(tone)
{
    m_text = new WrappingText(this);
    m_dismiss = new QPushButton(QStringLiteral("✕"), this);
    m_dismiss->setCursor(Qt::PointingHandCursor);
    m_dismiss->setFlat(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 4, 6);
    row->setSpacing(6);
    row->addWidget(m_text, 1);
    // Top-aligned so the button stays beside the first line when the text wraps.
    row->addWidget(m_dismiss, 0, Qt::AlignTop);
    connect(m_dismiss, &QPushButton::clicked, this, &NoticeLine::dismissed);
    connect(&look, &WorkbenchLook::changed, this, &NoticeLine::render);
    render();
}

void NoticeLine::setText(const QString &text)
{
    m_text->setText(text);
    // The whole notice is announced by its text.
    setAccessibleName(text);
}

QString NoticeLine::text() const
{
    return m_text->text();
}

void NoticeLine::render()
{
    const ThemeColors &colors = m_look.colors();
    const QColor ink = m_tone == Tone::Error ? colors.red.color : colors.text.color;
    restyle(m_text, QStringLiteral("font-size: %1px;").arg(m_look.fontSize(-2)));
    m_text->setColor(ink);
    restyle(m_dismiss,
            QStringLiteral("QPushButton { font-size: %1px; color: %2; padding: 0 4px; min-height: 0;"
                           " min-width: 0; border: none; background: transparent; }"
                           "QPushButton:hover { color: %3; }")
                .arg(m_look.fontSize(-2))
                .arg(colors.textSecondary.color.name())
                .arg(colors.text.color.name()));
    m_dismiss->setAccessibleName(m_look.t(QStringLiteral("dismiss")));
    m_dismiss->setToolTip(m_look.t(QStringLiteral("dismiss")));
    // The background colour also comes from the theme, so the widget must be repainted.
    update();
}

void NoticeLine::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = m_look.colors();
    QColor tint = m_tone == Tone::Error ? colors.red.color : colors.accent.color;
    QColor edge = tint;
    // One hue for both: a faint 12% fill and a stronger 35% border.
    tint.setAlphaF(0.12);
    edge.setAlphaF(0.35);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(tint);
    // Inset by half a pixel so the 1 px border falls on whole pixels instead of being cut off at
    // the edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
}

} // namespace brivane::client
