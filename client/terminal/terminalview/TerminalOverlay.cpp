/*
 * A centred column of a busy bar, a title, a description and an action button, shown by the
 * terminal area in place of a terminal. setContent shows each part only when it has content, and
 * actionClicked passes the button's click on. Colours and font sizes are applied again on every
 * look change.
 */
#include "terminalview/TerminalOverlay.h"

#include "theme/StyleSheet.h"
#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace brivane::client {

TerminalOverlay::TerminalOverlay(const WorkbenchLook &look, QWidget *parent) : QWidget(parent), m_look(look)
{
    setObjectName(QStringLiteral("terminalOverlay"));
    setAttribute(Qt::WA_StyledBackground);
    m_spinner = new QProgressBar(this);
    m_spinner->setObjectName(QStringLiteral("terminalOverlaySpinner"));
    // A range of 0 to 0 makes QProgressBar draw a busy animation with no value.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    // A thin strip, 160 by 4 pixels.
    m_spinner->setFixedSize(160, 4);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("terminalOverlayTitle"));
    m_title->setAlignment(Qt::AlignHCenter);
    // Long titles and descriptions wrap, staying centred.
    m_title->setWordWrap(true);
    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("terminalOverlayDescription"));
    m_description->setAlignment(Qt::AlignHCenter);
    m_description->setWordWrap(true);
    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("terminalOverlayAction"));
    m_action->setProperty(kVariantProperty, QStringLiteral("primary"));
    m_action->setCursor(Qt::PointingHandCursor);
    connect(m_action, &QPushButton::clicked, this, &TerminalOverlay::actionClicked);

    auto *column = new QVBoxLayout(this);
    column->setSpacing(10);
    // Stretches above and below keep the column centred vertically at any height.
    column->addStretch(1);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    column->addWidget(m_title);
    column->addWidget(m_description);
    column->addSpacing(8);
    column->addWidget(m_action, 0, Qt::AlignHCenter);
    column->addStretch(1);

    connect(&m_look, &WorkbenchLook::changed, this, &TerminalOverlay::restyleAll);
    restyleAll();
    // An empty Content hides every part: busy is false and the title, description and action are
    // empty.
    setContent({});
}

void TerminalOverlay::setContent(const Content &content)
{
    // Stored so content() can return what is shown now.
    m_content = content;
    m_spinner->setVisible(content.busy);
    m_title->setText(content.title);
    m_title->setVisible(!content.title.isEmpty());
    m_description->setText(content.description);
    m_description->setVisible(!content.description.isEmpty());
    m_action->setText(content.action);
    m_action->setAccessibleName(content.action);
    // An empty action hides the button, so the overlay then offers nothing to click.
    m_action->setVisible(!content.action.isEmpty());
}

void TerminalOverlay::restyleAll()
{
    const ThemeColors &c = m_look.colors();
    // Uses the primary background, so the overlay fills the area like the terminal page.
    restyle(this, QStringLiteral("#terminalOverlay { background: %1; }").arg(c.bgPrimary.qss()));
    restyle(m_title, QStringLiteral("color: %1; font-size: %2px; font-weight: 600;")
                         .arg(c.text.qss())
                         .arg(m_look.fontSize(3)));
    restyle(m_description, QStringLiteral("color: %1; font-size: %2px;").arg(c.textSecondary.qss()).arg(m_look.fontSize(0)));
    restyle(m_spinner, QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                                      "QProgressBar::chunk { background: %2; border-radius: 2px; }")
                           .arg(c.bgTertiary.qss(), c.accent.qss()));
}

} // namespace brivane::client
