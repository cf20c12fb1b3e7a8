/*
 * Builds the disconnected card, the editor tab strip and the terminal arrangement up front, and
 * builds the terminal view and the local files panel from the slots only when first needed. Each
 * layout change re-runs render, which sets visibility from the active tab, decides which widget
 * holds the single terminal view, and then calls place to set geometry; resizes call place alone.
 * The background is painted from the look's colours and repainted when the look changes.
 */
#include "workbench/workarea/WorkArea.h"

#include "theme/ThemePalettes.h"
#include "workbench/state/WorkbenchLayout.h"
#include "widgets/WorkbenchLook.h"
#include "workbench/workarea/DisconnectedCard.h"
#include "workbench/workarea/EditorTabStrip.h"
#include "workbench/workarea/TerminalArrangement.h"

#include <QPainter>

#include <algorithm>

namespace brivane::client {

WorkArea::WorkArea(const WorkbenchLook &look, WorkbenchLayout &layout, FileBrowserAccess &files,
                   const WorkbenchSlots &views, const SlotContext &context, QWidget *parent)
    : QWidget(parent), m_look(look), m_layout(layout), m_views(views), m_context(context)
{
    setObjectName(QStringLiteral("workArea"));
    m_card = new DisconnectedCard(look, layout, this);
    m_strip = new EditorTabStrip(look, layout, files, this);
    // The arrangement gets a factory rather than an editor, so the file editor is built from the
    // slots with the stored context only when the arrangement first needs it.
    m_arrangement = new TerminalArrangement(
        look, layout, [this](QWidget *parent) { return m_views.fileEditor(m_context, parent); }, this);
    // A layout change can move the terminal view or switch tabs, so it re-runs render; a look
    // change only needs a repaint.
    connect(&layout, &WorkbenchLayout::changed, this, &WorkArea::render);
    connect(&look, &WorkbenchLook::changed, this, qOverload<>(&QWidget::update));
    // Run once here so visibility and geometry match the current state before any change signal
    // arrives.
    render();
}

void WorkArea::fitWindowWidth(int windowWidth)
{
    m_strip->fitWindowWidth(windowWidth);
}

QWidget *WorkArea::terminal()
{
    // Built on first use; QPointer goes null if the view is destroyed, and the next call then
    // builds a new one.
    if (!m_terminal) {
        m_terminal = m_views.terminalView(m_context, this);
        // An object name given by the slot is kept; a name is set only when the slot left it
        // empty.
        m_terminal->setObjectName(m_terminal->objectName().isEmpty() ? QStringLiteral("terminalView")
                                                                     : m_terminal->objectName());
    }
    return m_terminal;
}

void WorkArea::render()
{
    const WorkbenchLayout::State &state = m_layout.state();
    const bool servers = state.activeTab == ActivityTab::Servers;
    const bool files = state.activeTab == ActivityTab::Files;
    const bool sftp = state.activeTab == ActivityTab::Sftp;

    // The card shows only on the servers tab until a terminal has been shown.
    m_card->setVisible(servers && !state.terminalShown);
    m_strip->setVisible(files);
    m_arrangement->setVisible(files);

    // The servers tab takes the view back into this widget; the files tab hands it to the
    // arrangement only when that wants it; otherwise the view is hidden, not destroyed.
    if (servers && state.terminalShown) {
        QWidget *view = terminal();
        // Qt hides a widget when its parent changes, so the show() below is needed after taking
        // the view back from the arrangement.
        if (view->parentWidget() != this)
            view->setParent(this);
        view->show();
    } else if (files && m_arrangement->wantsTerminal()) {
        m_arrangement->adoptTerminal(terminal());
    } else if (m_terminal) {
        m_terminal->hide();
    }

    // Built on the first visit to the sftp tab, then kept and only hidden on other tabs.
    if (sftp && !m_localFiles)
        m_localFiles = m_views.localFilesPanel(m_context, this);
    if (m_localFiles)
        m_localFiles->setVisible(sftp);

    place();
}

void WorkArea::resizeEvent(QResizeEvent *)
{
    place();
}

void WorkArea::place()
{
    const QRect whole = rect();
    const int cardWidth = DisconnectedCard::WIDTH;
    const QSize card(cardWidth,
                     m_card->hasHeightForWidth() ? m_card->heightForWidth(cardWidth)
                                                 : m_card->sizeHint().height());
    // The card is centred and raised 20 px: in an 800×600 area a 200 px tall card gets y = (600 −
    // 200) / 2 − 20 = 180.
    m_card->setGeometry(
        QRect(QPoint((width() - card.width()) / 2, (height() - card.height()) / 2 - 20), card));
    m_strip->setGeometry(0, 0, width(), EditorTabStrip::HEIGHT);
    // The height is clamped at 0 so an area shorter than the strip does not give a negative
    // height.
    m_arrangement->setGeometry(0, EditorTabStrip::HEIGHT, width(),
                               std::max(0, height() - EditorTabStrip::HEIGHT));
    // Only when this widget holds the terminal view; while the arrangement holds it, the
    // arrangement places it.
    if (m_terminal && m_terminal->parentWidget() == this)
        m_terminal->setGeometry(whole);
    if (m_localFiles)
        m_localFiles->setGeometry(whole);
}

void WorkArea::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_look.colors().bgPrimary.color);
}

} // namespace brivane::client
