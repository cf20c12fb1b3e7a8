/*
 * Builds a side panel's header strip: an upper-cased kicker with a tool slot at its right, above a
 * title shortened to fit the widget's width. Colours and sizes come from the WorkbenchLook, and
 * render() reapplies them whenever the look changes. setTexts(), render() and resizeEvent() all
 * end in elideTitle(), so the shown title follows the latest full title, font and width.
 * paintEvent() draws a one-pixel border line along the bottom.
 */
#include "panel/PanelHeader.h"

#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace brivane::client {

PanelHeader::PanelHeader(const WorkbenchLook &look, QWidget *parent) : QWidget(parent), m_look(look)
{
    setObjectName(QStringLiteral("panelHeader"));
    m_kicker = new QLabel(this);
    m_kicker->setObjectName(QStringLiteral("panelKicker"));
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("panelTitle"));
    // A minimum width of 1 lets the layout shrink the label below its text's width; elideTitle()
    // then shortens the text instead.
    m_title->setMinimumWidth(1);
    m_toolSlot = new QWidget(this);
    auto *slot = new QHBoxLayout(m_toolSlot);
    slot->setContentsMargins(0, 0, 0, 0);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 8, 8, 10);
    column->setSpacing(2);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(m_kicker, 0, Qt::AlignVCenter);
    top->addStretch(1);
    top->addWidget(m_toolSlot, 0, Qt::AlignVCenter);
    column->addLayout(top);
    column->addWidget(m_title);
    setMinimumHeight(64);
    connect(&look, &WorkbenchLook::changed, this, &PanelHeader::render);
    render();
}

void PanelHeader::setTexts(const QString &kicker, const QString &title)
{
    m_kicker->setText(kicker.toUpper());
    m_fullTitle = title;
    m_title->setAccessibleName(title);
    elideTitle();
}

void PanelHeader::setTools(QWidget *tools)
{
    // The same widget again means there is nothing to hide or re-add.
    if (m_tools == tools)
        return;
    if (m_tools)
        m_tools->hide();
    m_tools = tools;
    if (tools) {
        // Adding the widget to the slot's layout reparents it into the slot; a widget that is
        // already there is only shown again.
        if (tools->parentWidget() != m_toolSlot)
            m_toolSlot->layout()->addWidget(tools);
        tools->show();
    }
}

void PanelHeader::render()
{
    const ThemeColors &colors = m_look.colors();
    restyle(m_kicker,
            QStringLiteral("font-size: %1px; font-weight: 700; letter-spacing: 1px; color: %2;")
                .arg(m_look.fontSize(-4))
                .arg(colors.accent.color.name()));
    restyle(m_title,
            QStringLiteral("font-size: %1px; font-weight: 650; color: %2;")
                .arg(m_look.fontSize(1))
                .arg(colors.text.color.name()));
    elideTitle();
    update();
}

void PanelHeader::elideTitle()
{
    // The font is rebuilt with fontSize(1), the pixel size the stylesheet gives the title, rather
    // than relying on the label's current font.
    QFont font = m_title->font();
    font.setPixelSize(m_look.fontSize(1));
    font.setWeight(QFont::DemiBold);
    // A 200-pixel-wide header leaves 176 pixels for the title; a header narrower than 24 pixels
    // gives 0, so the whole title is elided.
    const int room = std::max(0, width() - 24);
    m_title->setText(QFontMetrics(font).elidedText(m_fullTitle, Qt::ElideRight, room));
    // The tooltip carries the full title only when the shown text was shortened.
    m_title->setToolTip(m_title->text() == m_fullTitle ? QString() : m_fullTitle);
}

void PanelHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    elideTitle();
}

void PanelHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, height() - 1, width(), 1), m_look.colors().border.color);
}

} // namespace brivane::client
