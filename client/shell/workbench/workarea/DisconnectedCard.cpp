/*
 * Builds a fixed-width card holding a title, a wrapped hint and two centred buttons, and paints
 * its own rounded background and icon badge behind them. The constructor connects the buttons
 * straight to the layout's connection-editor and assistant actions, so the card keeps no reference
 * to the layout. render() refills the texts, styles and icon from the look, and runs again
 * whenever the look changes. The column's top margin leaves room for the badge that paintEvent
 * draws above the labels, so BADGE and PADDING are shared by the layout and the painting.
 */
#include "workbench/workarea/DisconnectedCard.h"

#include "theme/StyleSheet.h"
#include "theme/ThemePalettes.h"
#include "workbench/state/WorkbenchLayout.h"
#include "widgets/Glyph.h"
#include "widgets/WorkbenchLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace brivane::client {

namespace {

// Side of the square badge painted at the top centre; it also sets how far the text column starts
// below the top.
constexpr int BADGE = 56;
constexpr int PADDING = 32;

} // namespace

DisconnectedCard::DisconnectedCard(const WorkbenchLook &look, WorkbenchLayout &layout, QWidget *parent)
    : QWidget(parent), m_look(look)
{
    setObjectName(QStringLiteral("disconnectedCard"));
    setFixedWidth(WIDTH);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("disconnectedTitle"));
    m_title->setAlignment(Qt::AlignHCenter);
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("disconnectedHint"));
    m_hint->setAlignment(Qt::AlignHCenter);
    m_hint->setWordWrap(true);
    m_addConnection = new QPushButton(this);
    m_addConnection->setObjectName(QStringLiteral("cardAddConnection"));
    m_addConnection->setProperty(kVariantProperty, QStringLiteral("primary"));
    m_addConnection->setCursor(Qt::PointingHandCursor);
    m_openAssistant = new QPushButton(this);
    m_openAssistant->setObjectName(QStringLiteral("cardOpenOpsCenter"));
    m_openAssistant->setCursor(Qt::PointingHandCursor);

    auto *column = new QVBoxLayout(this);
    // The top margin is 32 + 56 + 20 = 108 px: the badge spans y 32 to 88, which leaves a 20 px
    // gap before the title, so the text never overlaps the painted badge.
    column->setContentsMargins(PADDING, PADDING + BADGE + 20, PADDING, PADDING);
    column->setSpacing(8);
    column->addWidget(m_title);
    column->addWidget(m_hint);
    column->addSpacing(18);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // Stretches on both sides keep the two buttons centred across the 420 px width.
    buttons->addStretch(1);
    buttons->addWidget(m_addConnection);
    buttons->addWidget(m_openAssistant);
    buttons->addStretch(1);
    column->addLayout(buttons);

    connect(m_addConnection, &QPushButton::clicked, &layout, &WorkbenchLayout::openConnectionEditor);
    connect(m_openAssistant, &QPushButton::clicked, &layout, &WorkbenchLayout::showAssistant);
    connect(&look, &WorkbenchLook::changed, this, &DisconnectedCard::render);
    // Runs once here so the labels have text and style before the card is first shown.
    render();
}

void DisconnectedCard::render()
{
    const ThemeColors &colors = m_look.colors();
    // Texts come from translation keys, so re-running on a look change also switches the language.
    m_title->setText(m_look.t(QStringLiteral("disconnected")));
    restyle(m_title,
            QStringLiteral("font-size: %1px; font-weight: 650; color: %2;")
                .arg(m_look.fontSize(5))
                .arg(colors.text.color.name()));
    m_hint->setText(m_look.t(QStringLiteral("addAndConnectHint")));
    restyle(m_hint,
            QStringLiteral("font-size: %1px; color: %2;")
                .arg(m_look.fontSize(0))
                .arg(colors.textSecondary.color.name()));
    m_addConnection->setText(m_look.t(QStringLiteral("addSshConnection")));
    m_openAssistant->setText(m_look.t(QStringLiteral("openOpsCenter")));
    m_openAssistant->setIcon(glyphIcon(Glyph::Sparkles, colors.accent.color));
    // Only the width is fixed, so adjustSize lets the height follow the wrapped hint and the new
    // button texts.
    adjustSize();
    update();
}

void DisconnectedCard::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = m_look.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors.border.color, 1));
    painter.setBrush(colors.bgSecondary.color);
    // The half-pixel inset puts the 1 px border on pixel centres, so it stays sharp and is not
    // clipped by the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);

    // The badge is centred horizontally: at the 420 px width, x = (420 - 56) / 2 = 182.
    const QRectF badge((width() - BADGE) / 2.0, PADDING, BADGE, BADGE);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.accentSoft.color);
    painter.drawRoundedRect(badge, 16, 16);
    // The glyph is inset 14 px on each side, so it fills the inner 28 px square of the badge.
    paintGlyph(painter, Glyph::Terminal, badge.adjusted(14, 14, -14, -14), colors.accent.color);
}

} // namespace brivane::client
