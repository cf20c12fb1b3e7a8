/*
 * Builds and lays out the signed-in window. The layout state holds visibility, widths, the active
 * tab and the dialog flags, and the look holds theme and language. A change to either one runs
 * render, which builds panels on demand, sets visibility, calls place to compute geometry, and
 * then lets LayoutDialogs open or close dialogs to match the flags. The two resize bars write new
 * widths into the layout, and the layout's change signal brings control back to render.
 */
#include "workbench/Workbench.h"

#include "root/ClientServices.h"
#include "store/ConnectionStore.h"
#include "theme/ThemePalettes.h"
#include "workbench/activity/ActivityBar.h"
#include "workbench/state/ConnectionFollower.h"
#include "workbench/state/FileBrowserAccess.h"
#include "workbench/state/WorkbenchBreakpoints.h"
#include "workbench/state/WorkbenchLayout.h"
#include "workbench/topbar/TopBar.h"
#include "widgets/ResizeBar.h"
#include "widgets/WorkbenchLook.h"
#include "workbench/workarea/WorkArea.h"

#include <QDialog>
#include <QPainter>

#include <algorithm>

namespace brivane::client {

// m_views is declared before m_fileBrowser, so the placeholder-filled slots exist when the file
// browser is built; withPlaceholders fills that factory whenever it is empty.
Workbench::Workbench(ClientServices &services, const WorkbenchSlots &views, QWidget *parent)
    : QWidget(parent), m_services(services), m_views(views.withPlaceholders()),
      m_layout(std::make_unique<WorkbenchLayout>()),
      m_look(std::make_unique<WorkbenchLook>(services.language(), services.themes(), services.settings())),
      m_fileBrowser(m_views.fileBrowser(services))
{
    setObjectName(QStringLiteral("workbench"));
    // Holding the focus itself keeps the window from handing it to the first button, which would then
    // wear a focus ring nobody asked for.
    setFocusPolicy(Qt::ClickFocus);
    // The follower takes the file browser and the layout, so it is made after both.
    m_follower = std::make_unique<ConnectionFollower>(services.connections(), *m_fileBrowser, *m_layout);
    const SlotContext context {services, *m_layout};

    m_topBar =
        new TopBar(*m_look, *m_layout, services.account(), services.connections(), services.profile(), this);
    m_activityBar = new ActivityBar(*m_look, *m_layout, this);
    m_sidebarBar = new ResizeBar(*m_look, Qt::Vertical, 1, this);
    m_sidebarBar->setObjectName(QStringLiteral("sidebarBar"));
    m_workArea = new WorkArea(*m_look, *m_layout, *m_fileBrowser, m_views, context, this);
    m_assistantLine = new QWidget(this);
    m_assistantLine->setObjectName(QStringLiteral("assistantLine"));
    m_assistantLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_assistantBar = new ResizeBar(*m_look, Qt::Vertical, ASSISTANT_LINE, this);
    m_assistantBar->setObjectName(QStringLiteral("assistantBar"));

    connect(m_sidebarBar, &ResizeBar::dragStarted, this, [this](QPoint global) {
        m_dragStartWidth = m_layout->state().sidebarWidth;
        m_dragStartX = global.x();
    });
    // The width follows the pointer from where the drag began: starting at 260 and moving 40 px to
    // the right gives 260 + 40 = 300.
    connect(m_sidebarBar, &ResizeBar::dragged, this, [this](QPoint global) {
        m_layout->setSidebarWidth(m_dragStartWidth + (global.x() - m_dragStartX));
    });
    // Dragging the assistant's bar to the left widens the panel.
    connect(m_assistantBar, &ResizeBar::dragStarted, this, [this](QPoint global) {
        m_dragStartWidth = m_layout->state().assistantWidth;
        m_dragStartX = global.x();
    });
    // Starting at 320 and moving 40 px to the left gives 320 - (-40) = 360.
    connect(m_assistantBar, &ResizeBar::dragged, this, [this](QPoint global) {
        m_layout->setAssistantWidth(m_dragStartWidth - (global.x() - m_dragStartX));
    });

    // Both connections are made before the first render, so every later change of layout or look
    // lays the window out again.
    connect(m_layout.get(), &WorkbenchLayout::changed, this, &Workbench::render);
    connect(m_look.get(), &WorkbenchLook::changed, this, &Workbench::render);
    render();
}

Workbench::~Workbench()
{
    // Runs in the destructor body, while the layout and the other members still exist, before
    // QWidget deletes the remaining children.
    m_dialogs.discard();
}

void Workbench::render()
{
    const WorkbenchLayout::State &state = m_layout->state();
    const SlotContext context {m_services, *m_layout};
    // A panel is created the first time its side becomes visible. Later it is only hidden, so its
    // state survives toggling.
    if (state.sidebarVisible && !m_remoteFilePanel) {
        m_remoteFilePanel = m_views.remoteFilePanel(context, this);
        m_remoteFilePanel->setObjectName(QStringLiteral("remoteFilePanel"));
    }
    if (state.assistantVisible && !m_assistantPanel) {
        m_assistantPanel = m_views.assistantPanel(context, this);
        m_assistantPanel->setObjectName(QStringLiteral("assistantPanel"));
    }
    m_activityBar->setVisible(state.sidebarVisible);
    m_sidebarBar->setVisible(state.sidebarVisible);
    if (m_remoteFilePanel)
        m_remoteFilePanel->setVisible(state.sidebarVisible);
    m_assistantLine->setVisible(state.assistantVisible);
    m_assistantBar->setVisible(state.assistantVisible);
    if (m_assistantPanel)
        m_assistantPanel->setVisible(state.assistantVisible);
    // Re-applied on each render so the divider follows a theme change.
    restyle(m_assistantLine,
            QStringLiteral("background-color: %1;").arg(m_look->colors().border.color.name()));
    place();
    // Dialogs follow the flags after geometry is set, so a dialog that opens here sees a window
    // already laid out.
    followDialogs();
    update();
}

void Workbench::place()
{
    const WorkbenchLayout::State &state = m_layout->state();
    const int top = TopBar::HEIGHT;
    // Clamped so a window shorter than the top bar gives the children zero height, never a
    // negative one.
    const int bodyHeight = std::max(0, height() - top);
    m_topBar->setGeometry(0, 0, width(), TopBar::HEIGHT);

    // At width 1200 with a 260 px sidebar: activity bar 0 to 56, panel 56 to 316, resize bar 316
    // to 319, so the work area starts at left = 319.
    int left = 0;
    if (state.sidebarVisible) {
        m_activityBar->setGeometry(0, top, ActivityBar::WIDTH, bodyHeight);
        left = ActivityBar::WIDTH;
        if (m_remoteFilePanel)
            m_remoteFilePanel->setGeometry(left, top, state.sidebarWidth, bodyHeight);
        left += state.sidebarWidth;
        m_sidebarBar->setGeometry(left, top, SIDEBAR_BAR, bodyHeight);
        left += SIDEBAR_BAR;
    }
    int right = width();
    if (state.assistantVisible) {
        // With a 320 px assistant: panelLeft = 880, the line is at 879, and right becomes 879. The
        // work area is then 879 - 319 = 560 wide.
        const int panelLeft = width() - state.assistantWidth;
        if (m_assistantPanel)
            m_assistantPanel->setGeometry(panelLeft, top, state.assistantWidth, bodyHeight);
        m_assistantLine->setGeometry(panelLeft - ASSISTANT_LINE, top, ASSISTANT_LINE, bodyHeight);
        // The grab area reaches three pixels over each neighbour of the line.
        m_assistantBar->setGeometry(panelLeft - ASSISTANT_LINE - (ASSISTANT_GRAB - ASSISTANT_LINE) / 2, top,
                                    ASSISTANT_GRAB, bodyHeight);
        // Raised so the grab strip, which overlaps the work area and the panel, gets the mouse
        // rather than them.
        m_assistantBar->raise();
        right = panelLeft - ASSISTANT_LINE;
    }
    // Clamped at zero when the side panels together are wider than the window.
    m_workArea->setGeometry(left, top, std::max(0, right - left), bodyHeight);
}

void Workbench::followDialogs()
{
    m_dialogs.follow(this, SlotContext {m_services, *m_layout}, m_views);
}

void Workbench::showEvent(QShowEvent *)
{
    // Takes focus only when nothing in the window holds it yet, so focus set elsewhere is kept.
    if (!window()->focusWidget())
        setFocus(Qt::OtherFocusReason);
}

void Workbench::resizeEvent(QResizeEvent *)
{
    // The top bar and the work area fit themselves to the window's width, which may differ from
    // this widget's width.
    const int windowWidth = windowWidthOf(this);
    m_topBar->fitWindowWidth(windowWidth);
    m_workArea->fitWindowWidth(windowWidth);
    place();
}

void Workbench::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_look->colors().bgPrimary.color);
}

} // namespace brivane::client
