/*
 * Shows the current connection's terminal from the TerminalRegistry under a TerminalHeader; a
 * TerminalOverlay takes its place when there is none to show, and a TerminalFooter shows when it
 * dropped. The view follows the ConnectionStore: onConnectionsChanged switches the current id,
 * followCurrentRecord opens, destroys or auto-connects, and refresh rebuilds header, overlay,
 * footer and side panels and reports the session. Terminal widgets belong to instances in the
 * registry; the view only parents the current one into m_terminalHost and lets it go again on
 * detach, so another view of the same registry can take it. Side panels lie over the right edge of
 * the page stack and are placed again whenever it moves or resizes.
 */
#include "terminalview/TerminalView.h"

#include "commands/CommandAssistantPanel.h"
#include "commands/CommandCatalogue.h"
#include "context/ChatContextStore.h"
#include "context/ContextTags.h"
#include "model/TerminalScreen.h"
#include "registry/TerminalInstance.h"
#include "registry/TerminalRegistry.h"
#include "store/ConnectionStore.h"
#include "terminalview/TerminalFooter.h"
#include "terminalview/TerminalHeader.h"
#include "terminalview/TerminalOverlay.h"
#include "theme/StyleSheet.h"
#include "theme/ThemePalettes.h"
#include "view/TerminalWidget.h"
#include "widgets/WorkbenchLook.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace brivane::client {

namespace {

QString displayName(const ConnectionRecord &record)
{
    // Falls back from the trimmed name to the trimmed username to a fixed label; e.g. a name of
    // spaces and username "root" gives "root".
    if (const QString name = record.name.trimmed(); !name.isEmpty())
        return name;
    if (const QString user = record.username.trimmed(); !user.isEmpty())
        return user;
    return QStringLiteral("SSH");
}

} // namespace

TerminalView::TerminalView(TerminalViewContext context, TerminalViewOptions options, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_options(std::move(options))
    , m_look(new WorkbenchLook(context.language, context.themes, context.settings, this))
{
    setObjectName(QStringLiteral("terminalView"));
    // The compact flag belongs to the registry, so this view's option sets it for every terminal.
    m_context.registry.setCompact(m_options.mobile);

    m_header = new TerminalHeader(*m_look, this);
    m_pages = new QStackedWidget(this);
    // Overlay and terminal host are the two pages; refresh picks which one shows.
    m_overlay = new TerminalOverlay(*m_look, m_pages);
    m_terminalHost = new QWidget(m_pages);
    m_terminalHost->setObjectName(QStringLiteral("terminalHost"));
    m_terminalLayout = new QVBoxLayout(m_terminalHost);
    m_terminalLayout->setContentsMargins(0, 0, 0, 0);
    m_pages->addWidget(m_overlay);
    m_pages->addWidget(m_terminalHost);
    m_footer = new TerminalFooter(*m_look, this);
    // The side panels lie over the right edge of the terminal, below the header.
    m_assistantPanel = new CommandAssistantPanel(*m_look, this);
    m_assistantPanel->hide();
    // The filter lets placeSidePanels follow the page stack's geometry.
    m_pages->installEventFilter(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_pages, 1);
    column->addWidget(m_footer);

    m_selectionMenu = new QMenu(this);
    m_selectionMenu->setObjectName(QStringLiteral("terminalSelectionMenu"));
    m_selectionMenu->setAccessibleName(QStringLiteral("terminalSelectionMenu"));
    QAction *addToChat = m_selectionMenu->addAction(QStringLiteral("添加到对话"));
    addToChat->setObjectName(QStringLiteral("terminalAddToConversation"));
    QAction *copy = m_selectionMenu->addAction(QStringLiteral("复制"));
    copy->setObjectName(QStringLiteral("terminalCopySelection"));
    connect(addToChat, &QAction::triggered, this, [this] {
        // The selected text becomes a context tag in the chat input.
        const ContextTagDraft draft = contextTags::terminalSelection(m_selectionText);
        m_context.chatContext.addInputTag(draft.label, draft.fullContent, draft.type);
    });
    // Both actions use the text stored by openSelectionMenu, not a fresh selection.
    connect(copy, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(m_selectionText); });

    connect(m_header, &TerminalHeader::reconnectClicked, this, &TerminalView::reconnectCurrent);
    connect(m_header, &TerminalHeader::clearClicked, this, [this] {
        if (TerminalInstance *instance = currentInstance())
            instance->screen().clear();
    });
    connect(m_header, &TerminalHeader::disconnectClicked, this, &TerminalView::disconnectCurrent);
    connect(m_header, &TerminalHeader::pasteClicked, this, &TerminalView::pasteClipboard);
    connect(m_header, &TerminalHeader::monitorClicked, this, &TerminalView::toggleMonitor);
    connect(m_header, &TerminalHeader::assistantClicked, this, &TerminalView::toggleCommandAssistant);
    connect(m_footer, &TerminalFooter::reconnectClicked, this, &TerminalView::reconnectCurrent);
    connect(m_overlay, &TerminalOverlay::actionClicked, this, &TerminalView::reconnectCurrent);
    connect(m_assistantPanel, &CommandAssistantPanel::insertRequested, this, &TerminalView::insertCommand);

    connect(&m_context.connections, &ConnectionStore::changed, this, &TerminalView::onConnectionsChanged);
    // The current instance may have been created or replaced, so its widget is attached again
    // before the refresh.
    connect(&m_context.registry, &TerminalRegistry::instancesChanged, this, [this] {
        attachCurrent();
        refresh();
    });
    connect(&m_context.registry, &TerminalRegistry::instanceChanged, this, [this](const QString &id) {
        // Changes to terminals other than the current one are ignored.
        if (id == m_currentId)
            refresh();
    });
    connect(m_look, &WorkbenchLook::changed, this, [this] {
        restyle(this, QStringLiteral("#terminalView { background: %1; }").arg(m_look->colors().bgPrimary.qss()));
    });
    setAttribute(Qt::WA_StyledBackground);
    restyle(this, QStringLiteral("#terminalView { background: %1; }").arg(m_look->colors().bgPrimary.qss()));

    // The starting connection is read at once rather than waiting for a change signal.
    m_currentId = m_context.connections.state().currentConnectionId;
    attachCurrent();
    followCurrentRecord();
    refresh();
}

TerminalView::~TerminalView()
{
    // The terminal belongs to the registry and outlives this view.
    detachAttached();
}

void TerminalView::setMonitorOpen(bool open)
{
    if (m_monitorOpen == open)
        return;
    m_monitorOpen = open;
    refresh();
}

void TerminalView::setMobile(bool mobile)
{
    if (m_options.mobile == mobile)
        return;
    m_options.mobile = mobile;
    // Every terminal takes the new font size and scroll-back at once, not only the one on screen.
    m_context.registry.setCompact(mobile);
    refresh();
}

TerminalInstance *TerminalView::currentInstance() const
{
    // Null when there is no current id or the registry has no terminal for it.
    return m_currentId ? m_context.registry.instance(*m_currentId) : nullptr;
}

TerminalWidget *TerminalView::currentTerminal() const
{
    return m_attached.data();
}

std::optional<ConnectionRecord> TerminalView::currentRecord() const
{
    return m_currentId ? m_context.connections.connection(*m_currentId) : std::nullopt;
}

QSize TerminalView::areaSize() const
{
    // Before the view is laid out its size means nothing; the terminal then starts at its default size
    // and fits once shown.
    const QSize size = m_pages->size();
    // Example: a visible view with a page area of 800×400 gives 800×400; 150×400, or any hidden
    // view, gives an invalid QSize, which open treats as no size.
    return isVisible() && size.width() >= 200 && size.height() >= 100 ? size : QSize();
}

// --- following the connection store -------------------------------------------------------------------------

void TerminalView::onConnectionsChanged()
{
    const std::optional<QString> current = m_context.connections.state().currentConnectionId;
    // The terminal is swapped only when the id differs; a change to the same record still goes
    // through the follow and the refresh.
    if (current != m_currentId)
        switchTo(current);
    followCurrentRecord();
    refresh();
}

void TerminalView::switchTo(const std::optional<QString> &connectionId)
{
    // The id is set first, so attachCurrent and reportSession work on the new connection.
    m_currentId = connectionId;
    detachAttached();
    attachCurrent();
    reportSession();
}

void TerminalView::followCurrentRecord()
{
    const std::optional<ConnectionRecord> record = currentRecord();
    if (!record)
        return;
    const QString &id = record->id;
    TerminalInstance *instance = m_context.registry.instance(id);
    if (record->status == ConnectionStatus::CONNECTED) {
        // Once connected, the auto-connect mark is lifted, so a later drop may auto-connect once
        // more.
        m_autoConnected.remove(id);
        // A reconnect replaces the terminal itself once the connection is back.
        if (m_context.registry.isReconnecting(id))
            return;
        // Opens when there is no terminal, it is pending, or it dropped and is not connecting; a
        // live or connecting terminal is left alone.
        if (!instance || instance->pending() || (instance->disconnected() && !instance->connecting()))
            openTerminal(id);
        return;
    }
    // When not connected, a terminal that has not noticed the drop is destroyed unless a reconnect
    // holds it; a disconnected one stays, with its scroll-back and footer.
    if (instance && !instance->disconnected() && !m_context.registry.isReconnecting(id))
        m_context.registry.destroy(id);
    // Connects at most once per id while there is no terminal and no connect under way;
    // m_autoConnected stops a retry loop after a failure until the record is connected again.
    if (!m_context.registry.instance(id) && record->status != ConnectionStatus::CONNECTING
        && !m_autoConnected.contains(id)) {
        m_autoConnected.insert(id);
        // The result is not awaited here; refresh follows the record's status instead.
        m_context.connections.connect(id);
    }
}

void TerminalView::openTerminal(const QString &connectionId)
{
    // The registry may hand back an instance already opening; it is attached only if this id is
    // still current.
    m_context.registry.open(connectionId, areaSize());
    if (connectionId == m_currentId)
        attachCurrent();
}

// --- attaching terminals ---------------------------------------------------------------------------------------

void TerminalView::detachAttached()
{
    if (!m_attached)
        return;
    TerminalWidget *widget = m_attached;
    // Cleared first, so m_attached never names a widget that is being let go.
    m_attached.clear();
    // Drops the mouseReleased connection, so a widget shown by another view no longer opens this
    // view's menu.
    disconnect(widget, nullptr, this, nullptr);
    // The other layout's view of the same terminals may have taken the widget since; it is theirs now.
    if (widget->parentWidget() != m_terminalHost)
        return;
    m_terminalLayout->removeWidget(widget);
    widget->hide();
    // Without a parent the widget is not among this view's children, so deleting the view never
    // deletes the registry's widget.
    widget->setParent(nullptr);
}

void TerminalView::attachCurrent()
{
    TerminalInstance *instance = currentInstance();
    TerminalWidget *wanted = instance ? &instance->widget() : nullptr;
    // A hidden view leaves a terminal that another view shows where it is, and takes it back when shown.
    const bool shownElsewhere = wanted && wanted->parentWidget() != m_terminalHost && wanted->isVisible();
    // Nothing to do when the wanted widget is already attached and either there is none, it
    // already sits in the host, or this view is hidden.
    if (wanted == m_attached.data() && (!wanted || wanted->parentWidget() == m_terminalHost || !isVisible()))
        return;
    detachAttached();
    if (!wanted)
        return;
    // Recorded even when left with another view, so a later show finds it attached but outside the
    // host and takes it back.
    m_attached = wanted;
    if (shownElsewhere && !isVisible())
        return;
    wanted->setParent(m_terminalHost);
    // The widget's own context menu is blocked; releases reach onMouseReleased and the selection
    // menu instead.
    wanted->setContextMenuPolicy(Qt::PreventContextMenu);
    m_terminalLayout->addWidget(wanted);
    wanted->show();
    connect(wanted, &TerminalWidget::mouseReleased, this, &TerminalView::onMouseReleased);
    // Only a visible view starts the read loop; hideEvent stops it.
    if (isVisible())
        instance->channel().startReadLoop();
    // Focus is set on the next event-loop turn, once the layout has shown the widget; the timer is
    // tied to the widget and goes with it.
    QTimer::singleShot(0, wanted, [wanted] { wanted->setFocus(Qt::OtherFocusReason); });
}

void TerminalView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Takes back a terminal another view held while this one was hidden.
    attachCurrent();
    if (TerminalInstance *instance = currentInstance()) {
        instance->channel().startReadLoop();
        // Focus waits for the next event-loop turn, as in attachCurrent.
        QTimer::singleShot(0, &instance->widget(), [widget = &instance->widget()] { widget->setFocus(); });
    }
}

bool TerminalView::eventFilter(QObject *watched, QEvent *event)
{
    // Move as well as Resize, because the panels are placed from the page stack's position within
    // this view.
    if (watched == m_pages && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeSidePanels();
    return QWidget::eventFilter(watched, event);
}

void TerminalView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Stops the read loop of every terminal in the registry, not only the current one; showEvent
    // restarts only the current one.
    for (const QString &id : m_context.registry.connectionIds())
        m_context.registry.instance(id)->channel().stopReadLoop();
}

// --- what is shown ----------------------------------------------------------------------------------------------

void TerminalView::refresh()
{
    attachCurrent();
    const std::optional<ConnectionRecord> record = currentRecord();
    TerminalInstance *instance = currentInstance();
    const auto t = [this](const char *key, const MessageParams &params = {}) {
        return m_look->t(QString::fromLatin1(key), params);
    };

    m_header->setVisible(record.has_value());
    showSidePanels(record);
    // With no record the header and footer hide and the overlay says there is no connection.
    if (!record) {
        m_overlay->setContent({false, t("noConnection"), t("noConnectionDesc"), {}});
        m_pages->setCurrentWidget(m_overlay);
        m_footer->hide();
        reportSession();
        return;
    }
    const QString name = displayName(*record);
    const bool disconnected = instance && instance->disconnected();
    TerminalHeader::Content header;
    header.connected = record->status == ConnectionStatus::CONNECTED;
    header.name = name;
    if (!m_options.mobile)
        header.endpoint = QStringLiteral("%1 · SSH %2").arg(record->username).arg(record->port);
    header.disconnected = disconnected;
    header.showPaste = m_options.mobile;
    // The monitor tool shows only when a toggle callback was given.
    header.showMonitor = !m_options.mobile && bool(m_options.onToggleMonitor);
    header.monitorOpen = m_monitorOpen;
    header.assistantShown = m_assistantShown;
    m_header->setContent(header);

    bool showTerminal = false;
    switch (record->status) {
    case ConnectionStatus::CONNECTED:
        // A pending terminal, or one connecting that has not dropped, shows the reopening overlay;
        // a dropped terminal still shows, with the footer under it.
        if (instance && !instance->pending() && !(instance->connecting() && !instance->disconnected()))
            showTerminal = true;
        else
            m_overlay->setContent({true, t("reopeningTerminal"), name, {}});
        break;
    case ConnectionStatus::CONNECTING:
        m_overlay->setContent({true, t("connectingTo", {{QStringLiteral("name"), name}}), {}, {}});
        break;
    case ConnectionStatus::FAILED:
        m_overlay->setContent({false, t("failedToConnectTitle"), t("failedToConnectDesc", {{QStringLiteral("name"), name}}),
                               t("retryConnection")});
        break;
    case ConnectionStatus::DISCONNECTED:
        m_overlay->setContent({false, t("disconnectedStatus"), name, t("connectAction")});
        break;
    }
    m_pages->setCurrentWidget(showTerminal ? m_terminalHost : m_overlay);
    // The footer follows the current terminal's dropped state, whichever page shows.
    m_footer->setVisible(disconnected);
    reportSession();
}

void TerminalView::showSidePanels(const std::optional<ConnectionRecord> &record)
{
    // The assistant never shows in the mobile layout and needs a record.
    const bool assistant = m_assistantShown && !m_options.mobile && record.has_value();
    // The assistant's root flag follows the record's username.
    if (record)
        m_assistantPanel->setRoot(commandCatalogue::isRoot(record->username));
    const bool monitor = m_monitorOpen && !m_options.mobile && bool(m_options.monitorPanel);
    if (monitor && !m_monitorPanel) {
        // The panel gets a close callback that toggles the monitor only if it is still open, so a
        // late close does not open it again.
        m_monitorPanel = m_options.monitorPanel(this, [this] {
            if (m_monitorOpen)
                toggleMonitor();
        });
    } else if (!monitor && m_monitorPanel) {
        // Closing may come from the panel's own close button: it goes once that click is over.
        m_monitorPanel->hide();
        m_monitorPanel->deleteLater();
        // Cleared, so the next opening builds a new panel.
        m_monitorPanel.clear();
    }
    m_assistantPanel->setVisible(assistant);
    if (m_monitorPanel)
        m_monitorPanel->show();
    placeSidePanels();
}

void TerminalView::placeSidePanels()
{
    const QRect area = m_pages->geometry();
    for (QWidget *panel : {static_cast<QWidget *>(m_assistantPanel), m_monitorPanel.data()}) {
        if (!panel)
            continue;
        // Example: a panel with a maximum width of 360 over an area 1000 wide at x 0 lands at x
        // 640 with width 360; over a 300-wide area it takes all 300 at x 0.
        const int width = std::min(panel->maximumWidth(), area.width());
        panel->setGeometry(area.right() + 1 - width, area.top(), width, area.height());
        // Raised so the panel stays above the terminal page.
        panel->raise();
    }
}

void TerminalView::reportSession()
{
    TerminalInstance *instance = currentInstance();
    const std::optional<QString> session = instance ? instance->sessionId() : std::nullopt;
    // m_reportedSession is empty until the first report, so the first call always reports, and
    // later calls report only a different session, including a change to none.
    if (m_reportedSession && *m_reportedSession == session)
        return;
    m_reportedSession = session;
    if (m_options.onSessionChange)
        m_options.onSessionChange(session);
}

// --- actions -----------------------------------------------------------------------------------------------------

void TerminalView::reconnectCurrent()
{
    if (!m_currentId)
        return;
    TerminalInstance *instance = currentInstance();
    // The reconnect task runs on its own; its size comes from the current widget, else from the
    // area.
    m_context.registry.reconnect(*m_currentId, instance ? instance->widget().size() : areaSize());
}

void TerminalView::disconnectCurrent()
{
    if (!m_currentId)
        return;
    const QString id = *m_currentId;
    QPointer<TerminalRegistry> registry(&m_context.registry);
    // The terminal is destroyed when the disconnect finishes, whatever its result; the QPointer
    // skips this if the registry is gone by then.
    QCoro::connect(m_context.connections.disconnect(id), this, [registry, id](bool) {
        if (registry)
            registry->destroy(id);
    });
}

void TerminalView::pasteClipboard()
{
    TerminalInstance *instance = currentInstance();
    // Pastes only into a live terminal; an empty clipboard sends nothing.
    if (!instance || !instance->live())
        return;
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    instance->widget().setFocus();
    // The clipboard text goes to the channel as raw input, not through the widget's paste.
    instance->channel().sendInput(text);
}

void TerminalView::insertCommand(const QString &command)
{
    TerminalInstance *instance = currentInstance();
    const std::optional<ConnectionRecord> record = currentRecord();
    // Needs a live terminal and a record, because the command depends on the username.
    if (!instance || !record || !instance->live())
        return;
    TerminalWidget &terminal = instance->widget();
    terminal.setFocus(Qt::OtherFocusReason);
    // commandCatalogue::forUser adapts the command to a root or non-root user before it is pasted.
    terminal.paste(commandCatalogue::forUser(command, commandCatalogue::isRoot(record->username)));
}

void TerminalView::toggleMonitor()
{
    if (!m_options.onToggleMonitor)
        return;
    // Opening the monitor hides the assistant, because both panels take the same right edge.
    if (!m_monitorOpen && m_assistantShown)
        m_assistantShown = false;
    m_options.onToggleMonitor();
    refresh();
}

void TerminalView::toggleCommandAssistant()
{
    // Opening the assistant asks the owner to close the monitor; m_monitorOpen itself changes only
    // through setMonitorOpen.
    if (!m_assistantShown && m_monitorOpen && m_options.onToggleMonitor)
        m_options.onToggleMonitor();
    m_assistantShown = !m_assistantShown;
    refresh();
}

// --- the selection menu ------------------------------------------------------------------------------------------

void TerminalView::onMouseReleased(QPoint globalPosition, Qt::MouseButton button)
{
    // A QPointer, because the widget may be let go or deleted during the delay.
    QPointer<TerminalWidget> widget = m_attached;
    // After the delay the selection is read again: non-blank text opens the menu at the release
    // point, otherwise a release of any button but the right one hides the menu.
    QTimer::singleShot(SELECTION_MENU_DELAY_MS, this, [this, widget, globalPosition, button] {
        if (!widget)
            return;
        const QString text = widget->selectedText();
        if (!text.trimmed().isEmpty())
            openSelectionMenu(globalPosition, text);
        else if (button != Qt::RightButton)
            m_selectionMenu->hide();
    });
}

void TerminalView::openSelectionMenu(QPoint globalPosition, const QString &text)
{
    // Stored for the copy and add-to-chat actions, which read it when triggered.
    m_selectionText = text;
    m_selectionMenu->popup(globalPosition);
}

} // namespace brivane::client
