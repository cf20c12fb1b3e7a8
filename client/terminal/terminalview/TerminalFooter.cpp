/*
 * A bar with a fixed warning text and a primary reconnect button, whose click is passed on as
 * reconnectClicked; its colours and font sizes are computed again from the WorkbenchLook each time
 * the look changes.
 */
#include "terminalview/TerminalFooter.h"

#include "theme/StyleSheet.h"
#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace brivane::client {

TerminalFooter::TerminalFooter(const WorkbenchLook &look, QWidget *parent) : QWidget(parent), m_look(look)
{
    setObjectName(QStringLiteral("terminalFooter"));
    // Lets the #terminalFooter background and top border from the style sheet paint on a plain
    // QWidget.
    setAttribute(Qt::WA_StyledBackground);
    m_warning = new QLabel(QStringLiteral("终端连接已断开"), this);
    m_warning->setObjectName(QStringLiteral("terminalFooterWarning"));
    m_reconnect = new QPushButton(QStringLiteral("重新连接"), this);
    m_reconnect->setObjectName(QStringLiteral("terminalFooterReconnect"));
    m_reconnect->setAccessibleName(m_reconnect->text());
    m_reconnect->setProperty(kVariantProperty, QStringLiteral("primary"));
    m_reconnect->setCursor(Qt::PointingHandCursor);
    connect(m_reconnect, &QPushButton::clicked, this, &TerminalFooter::reconnectClicked);

    auto *row = new QHBoxLayout(this);
    // Margins are left, top, right, bottom; the stretch between the two widgets pushes the button
    // to the right edge.
    row->setContentsMargins(14, 6, 10, 6);
    row->addWidget(m_warning);
    row->addStretch(1);
    row->addWidget(m_reconnect);
    connect(&m_look, &WorkbenchLook::changed, this, &TerminalFooter::restyleAll);
    // Called once here so the bar is styled before the first look change.
    restyleAll();
}

void TerminalFooter::restyleAll()
{
    const ThemeColors &c = m_look.colors();
    restyle(this, QStringLiteral("#terminalFooter { background: %1; border-top: 1px solid %2; }")
                      .arg(c.bgSecondary.qss(), c.border.qss()));
    // The warning and the button both use m_look.fontSize(-1), so their sizes follow the look
    // together.
    restyle(m_warning, QStringLiteral("color: %1; font-size: %2px;").arg(c.yellow.qss()).arg(m_look.fontSize(-1)));
    restyle(m_reconnect, QStringLiteral("QPushButton { padding: 3px 12px; font-size: %1px; }").arg(m_look.fontSize(-1)));
}

} // namespace brivane::client
