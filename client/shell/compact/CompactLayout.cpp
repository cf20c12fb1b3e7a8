/*
 * Stacks the header, a body of views and the navigation bar in one column, and switches the body
 * to the view the compact state names. build() makes each view on first use and caches it in
 * m_built for reuse. render() runs on every state change: it picks or builds the view, then brings
 * the dialogs in line with the shared layout. The layout owns its look, which the header, the bar
 * and the settings page all draw with.
 */
#include "compact/CompactLayout.h"

#include "compact/CompactHeader.h"
#include "compact/CompactNavBar.h"
#include "compact/CompactSettingsPage.h"
#include "panel/RemoteFilePanel.h"
#include "root/ClientServices.h"
#include "terminalview/TerminalView.h"
#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace brivane::client {

CompactLayout::CompactLayout(ClientServices &services, const WorkbenchSlots &views, QWidget *parent)
    : QWidget(parent), m_services(services), m_views(views.withPlaceholders()),
      m_look(std::make_unique<WorkbenchLook>(services.language(), services.themes(), services.settings()))
{
    setObjectName(QStringLiteral("compactLayout"));
    setFocusPolicy(Qt::ClickFocus);
    m_header = new CompactHeader(*m_look, m_state, services.account(), services.connections(), this);
    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("compactBody"));
    m_navBar = new CompactNavBar(*m_look, m_state, this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_body, 1);
    column->addWidget(m_navBar);

    // The terminal view is made at once: it reports the active session, which the assistant is given.
    build(CompactView::Terminal);
    connect(&m_state, &CompactState::changed, this, &CompactLayout::render);
    // A look change only repaints this widget's background; the header, the bar and the settings
    // page connect to the look themselves.
    connect(m_look.get(), &WorkbenchLook::changed, this, qOverload<>(&QWidget::update));
    render();
}

CompactLayout::~CompactLayout()
{
    // The terminals' compact font belongs to this layout; the workbench gets them back at full size.
    if (auto *terminal = qobject_cast<TerminalView *>(m_built.value(CompactView::Terminal)))
        terminal->setMobile(false);
    m_dialogs.discard();
}

QWidget *CompactLayout::build(CompactView view)
{
    // Every slot receives the services and the shared workbench layout, the same context the
    // dialogs get.
    const SlotContext context {m_services, m_state.shared()};
    QWidget *made = nullptr;
    switch (view) {
    case CompactView::Servers:
        made = m_views.remoteFilePanel(context, m_body);
        if (auto *panel = qobject_cast<RemoteFilePanel *>(made))
            panel->setCompact(true);
        break;
    case CompactView::Terminal:
        made = m_views.terminalView(context, m_body);
        if (auto *terminal = qobject_cast<TerminalView *>(made))
            terminal->setMobile(true);
        break;
    case CompactView::Ai:
        made = m_views.assistantPanel(context, m_body);
        break;
    case CompactView::Settings:
        // The settings page is made here rather than by a slot, and is kept in m_settingsPage for
        // settingsPage().
        made = m_settingsPage = new CompactSettingsPage(*m_look, m_state, m_services.account(), m_body);
        break;
    }
    // A view's minimum width must not push a phone-sized window wider than the screen.
    QSizePolicy policy = made->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    made->setSizePolicy(policy);
    m_body->addWidget(made);
    // Cached so that render() builds each view at most once; later switches only change the
    // stack's current widget.
    m_built.insert(view, made);
    return made;
}

void CompactLayout::render()
{
    const CompactView view = m_state.view();
    QWidget *shown = m_built.value(view);
    if (!shown)
        shown = build(view);
    m_body->setCurrentWidget(shown);
    // The dialogs are brought in line with the shared layout after every state change.
    followDialogs();
}

void CompactLayout::followDialogs()
{
    m_dialogs.follow(this, SlotContext {m_services, m_state.shared()}, m_views);
}

void CompactLayout::showEvent(QShowEvent *)
{
    // As in the workbench: holding the focus keeps the window from handing it to the first button.
    if (!window()->focusWidget() || window()->focusWidget()->isHidden())
        setFocus(Qt::OtherFocusReason);
}

void CompactLayout::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Fills the whole area with the theme's primary background, behind the header, the body and
    // the bar.
    painter.fillRect(rect(), m_look->colors().bgPrimary.color);
}

} // namespace brivane::client
