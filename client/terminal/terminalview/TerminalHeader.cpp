/*
 * Builds the bar above a terminal: a status dot, the elided name, the endpoint, a disconnected
 * badge, and six tool buttons that emit the class's signals. setContent stores a Content, updates
 * labels and checked states, then restyles and calls fitTools, which resizeEvent calls too.
 * fitTools picks the tools Content asks for, keeps as many as fit from the left, and copies the
 * rest as actions into the menu behind m_more, where each action clicks its hidden button. On each
 * look change the texts are translated again before the restyle, so the width measurements use the
 * new texts.
 */
#include "terminalview/TerminalHeader.h"

#include "theme/StyleSheet.h"
#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace brivane::client {

namespace {

// Fixed bar height in pixels.
constexpr int HEIGHT = 40;
// Dot side in pixels; restyleAll uses DOT / 2 = 4 as the border radius, so the square label draws
// as a circle.
constexpr int DOT = 8;

} // namespace

TerminalHeader::TerminalHeader(const WorkbenchLook &look, QWidget *parent) : QWidget(parent), m_look(look)
{
    setObjectName(QStringLiteral("terminalHeader"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(HEIGHT);
    m_dot = new QLabel(this);
    m_dot->setObjectName(QStringLiteral("terminalStatusDot"));
    m_dot->setFixedSize(DOT, DOT);
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("terminalConnectionName"));
    m_endpoint = new QLabel(this);
    m_endpoint->setObjectName(QStringLiteral("terminalEndpoint"));
    m_badge = new QLabel(this);
    m_badge->setObjectName(QStringLiteral("terminalDisconnectedBadge"));
    // Buttons and the badge keep their size; the endpoint gives way first, then the name.
    m_badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // An Ignored horizontal policy lets the endpoint shrink to zero width whatever its text.
    m_endpoint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_endpoint->setMinimumWidth(0);
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The name keeps at least 48 px, the same floor fitTools uses for nameWidth.
    m_name->setMinimumWidth(48);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 10, 0);
    row->setSpacing(6);
    row->addWidget(m_dot);
    row->addWidget(m_name);
    row->addWidget(m_endpoint);
    row->addWidget(m_badge);
    row->addStretch(1);
    // The buttons are created in the order they take in m_tools, in the layout and in fitTools'
    // wanted list.
    m_reconnect = addButton("terminalReconnect", &TerminalHeader::reconnectClicked);
    m_reconnect->setProperty(kVariantProperty, QStringLiteral("primary"));
    m_clear = addButton("terminalClear", &TerminalHeader::clearClicked);
    m_disconnect = addButton("terminalDisconnect", &TerminalHeader::disconnectClicked);
    m_paste = addButton("terminalPaste", &TerminalHeader::pasteClicked);
    m_monitor = addButton("terminalMonitor", &TerminalHeader::monitorClicked);
    m_assistant = addButton("terminalCommandAssistant", &TerminalHeader::assistantClicked);
    // Only monitor and assistant are checkable; their checked state comes from Content and is
    // copied onto menu actions.
    for (QPushButton *button : {m_monitor, m_assistant})
        button->setCheckable(true);
    // m_tools lets fitTools hide every tool before showing the ones that fit.
    m_tools = {m_reconnect, m_clear, m_disconnect, m_paste, m_monitor, m_assistant};
    for (QPushButton *button : std::as_const(m_tools))
        row->addWidget(button);
    // The menu is emptied and refilled on every fitTools call.
    m_moreMenu = new QMenu(this);
    m_more = new QToolButton(this);
    m_more->setObjectName(QStringLiteral("terminalMoreTools"));
    m_more->setText(QStringLiteral("\u22EF"));
    // InstantPopup opens the menu on any click on m_more.
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_more->setMenu(m_moreMenu);
    m_more->setCursor(Qt::PointingHandCursor);
    m_more->setAutoRaise(true);
    row->addWidget(m_more);

    connect(&m_look, &WorkbenchLook::changed, this, [this] {
        retranslate();
        restyleAll();
    });
    retranslate();
    restyleAll();
    // With an empty Content, disconnected is false, so reconnect is hidden and clear, disconnect
    // and assistant are the tools wanted.
    setContent({});
}

// Makes a fixed-size ghost button that emits the given signal when clicked; the caller adds it to
// the layout.
QPushButton *TerminalHeader::addButton(const char *objectName, void (TerminalHeader::*clicked)())
{
    auto *button = new QPushButton(this);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setCursor(Qt::PointingHandCursor);
    // With TabFocus a mouse click does not move keyboard focus onto the button.
    button->setFocusPolicy(Qt::TabFocus);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setProperty(kVariantProperty, QStringLiteral("ghost"));
    connect(button, &QPushButton::clicked, this, clicked);
    return button;
}

void TerminalHeader::setContent(const Content &content)
{
    // Kept because fitTools and restyleAll read it again on resize and on look changes.
    m_content = content;
    m_name->setToolTip(content.name);
    m_name->setAccessibleName(content.name);
    m_endpoint->setText(content.endpoint);
    m_endpoint->setVisible(!content.endpoint.isEmpty());
    m_badge->setVisible(content.disconnected);
    m_monitor->setChecked(content.monitorOpen);
    m_assistant->setChecked(content.assistantShown);
    m_dot->setAccessibleName(content.connected ? QStringLiteral("connected") : QStringLiteral("not connected"));
    // The dot's colour depends on connected, so the styles are set again.
    restyleAll();
    fitTools();
}

void TerminalHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitTools();
}

void TerminalHeader::fitTools()
{
    // Which tools the content shows, in order; those that fit stay in the bar.
    QList<QPushButton *> shown;
    // When disconnected only reconnect is wanted; otherwise every tool but reconnect, with paste
    // and monitor also gated by their flags.
    const bool d = m_content.disconnected;
    const QList<std::pair<QPushButton *, bool>> wanted {{m_reconnect, d},
                                                        {m_clear, !d},
                                                        {m_disconnect, !d},
                                                        {m_paste, !d && m_content.showPaste},
                                                        {m_monitor, !d && m_content.showMonitor},
                                                        {m_assistant, !d}};
    for (const auto &[button, visible] : wanted) {
        if (visible)
            shown << button;
    }
    const int spacing = 6;
    // A long name is cut short rather than pushing every tool into the menu.
    m_name->ensurePolished();
    const QFontMetrics metrics(m_name->font());
    // Example: at a bar width of 500 the cap is max(48, 200) = 200; a name measuring 150 px gets
    // 152, one measuring 300 px is elided to 200. At width 100 the cap is max(48, 40) = 48.
    const int nameWidth = std::min(metrics.horizontalAdvance(m_content.name) + 2, std::max(48, width() * 2 / 5));
    m_name->setText(metrics.elidedText(m_content.name, Qt::ElideRight, nameWidth));
    // Left and right margins 14 and 10, the dot, the name, three spacings, and the badge with its
    // spacing when it shows.
    const int reserved = 14 + 10 + m_dot->width() + nameWidth + 3 * spacing
                         + (m_badge->isVisibleTo(this) ? m_badge->sizeHint().width() + spacing : 0);
    int available = width() - reserved;
    int used = 0;
    int fitting = 0;
    for (QPushButton *button : std::as_const(shown)) {
        const int needed = button->sizeHint().width() + spacing;
        const bool last = fitting == shown.size() - 1;
        // The last tool needs no room for the more button, because if it fits nothing overflows;
        // every earlier tool must leave room for it.
        const int moreWidth = last ? 0 : m_more->sizeHint().width() + spacing;
        // The loop stops at the first tool that does not fit, so tools overflow from the right in
        // order.
        if (used + needed + moreWidth > available)
            break;
        used += needed;
        ++fitting;
    }
    // The old overflow actions go, so they are not listed twice.
    m_moreMenu->clear();
    for (QPushButton *button : std::as_const(m_tools))
        button->setVisible(false);
    for (int i = 0; i < shown.size(); ++i) {
        QPushButton *button = shown[i];
        if (i < fitting) {
            button->setVisible(true);
            continue;
        }
        // Each action takes the button's text and checked state as they are now and clicks the
        // hidden button, so the same signal fires as from the bar.
        QAction *action = m_moreMenu->addAction(button->text());
        action->setCheckable(button->isCheckable());
        action->setChecked(button->isChecked());
        connect(action, &QAction::triggered, button, &QPushButton::click);
    }
    // The more button shows only when at least one wanted tool overflowed.
    m_more->setVisible(fitting < shown.size());
}

void TerminalHeader::retranslate()
{
    const auto label = [this](QPushButton *button, const char *key) {
        // Each button's accessible name follows its translated text.
        button->setText(m_look.t(QString::fromLatin1(key)));
        button->setAccessibleName(button->text());
    };
    label(m_reconnect, "reconnect");
    label(m_clear, "clearTerminal");
    label(m_disconnect, "disconnectConnection");
    label(m_paste, "paste");
    label(m_monitor, "serviceMonitor");
    label(m_assistant, "commandAssistant");
    // Only the badge's text is set here; setContent decides whether it shows.
    m_badge->setText(m_look.t(QStringLiteral("disconnectedStatus")));
    m_more->setToolTip(m_look.t(QStringLiteral("terminalMoreTools")));
    m_more->setAccessibleName(m_more->toolTip());
}

void TerminalHeader::restyleAll()
{
    const ThemeColors &c = m_look.colors();
    restyle(this, QStringLiteral("#terminalHeader { background: %1; border-bottom: 1px solid %2; }")
                      .arg(c.bgSecondary.qss(), c.border.qss()));
    // Green while connected, yellow otherwise.
    restyle(m_dot, QStringLiteral("background: %1; border-radius: %2px;")
                       .arg((m_content.connected ? c.green : c.yellow).qss())
                       .arg(DOT / 2));
    restyle(m_name, QStringLiteral("color: %1; font-weight: 600; font-size: %2px;")
                        .arg(c.text.qss())
                        .arg(m_look.fontSize(0)));
    restyle(m_endpoint, QStringLiteral("color: %1; font-family: monospace; font-size: %2px;")
                            .arg(c.textDim.qss())
                            .arg(m_look.fontSize(-2)));
    restyle(m_badge, QStringLiteral("color: %1; border: 1px solid %1; border-radius: 4px; padding: 1px 6px; "
                                    "font-size: %2px;")
                         .arg(c.yellow.qss())
                         .arg(m_look.fontSize(-2)));
    // Checked tools (monitor, assistant) get the soft accent background and accent text and
    // border.
    const QString tool = QStringLiteral("QPushButton { padding: 2px 6px; font-size: %1px; }"
                                        "QPushButton:checked { background: %2; color: %3; border-color: %3; }")
                             .arg(m_look.fontSize(-2))
                             .arg(c.accentSoft.qss(), c.accent.qss());
    for (QPushButton *button : {m_reconnect, m_clear, m_disconnect, m_paste, m_monitor, m_assistant})
        restyle(button, tool);
    // Hides the menu arrow, so m_more shows only its text.
    restyle(m_more, QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
}

} // namespace brivane::client
