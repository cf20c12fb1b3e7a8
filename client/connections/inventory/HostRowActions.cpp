/*
 * Builds the floating bar of five InventoryButtons for one connection row and the action titles
 * that the context menu shares. showFor records the row's id, display name, live state and whether
 * its details are open. retitle then sets each button's tooltip, accessible name and description
 * and swaps the connect and eye glyphs. retitle runs again whenever the look changes. Each button
 * emits triggered with its HostAction, and the owner pairs that with connectionId.
 */
#include "inventory/HostRowActions.h"

#include "inventory/InventoryButton.h"
#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QHBoxLayout>
#include <QPainter>

namespace brivane::client {

namespace {

bool isLive(ConnectionStatus status)
{
    // Connecting counts as live, so the toggle offers disconnect while a connection is still being
    // made.
    return status == ConnectionStatus::CONNECTED || status == ConnectionStatus::CONNECTING;
}

} // namespace

QString hostActionTitle(const WorkbenchLook &look, HostAction action, const ConnectionRecord &connection,
                        bool detailsShown)
{
    switch (action) {
    case HostAction::ToggleConnection:
        return look.t(isLive(connection.status) ? QStringLiteral("disconnectConnection")
                                                : QStringLiteral("connectAction"));
    case HostAction::ToggleDetails:
        return look.t(detailsShown ? QStringLiteral("hideDetails") : QStringLiteral("showDetails"));
    case HostAction::EditGroup:
        return look.t(QStringLiteral("editGroup"));
    case HostAction::EditConnection:
        return look.t(QStringLiteral("editConnection"));
    case HostAction::Delete:
        return look.t(QStringLiteral("deleteConnection"));
    }
    // A value outside the enum gets an empty title.
    return {};
}

HostRowActions::HostRowActions(const WorkbenchLook &look, QWidget *parent) : QWidget(parent), m_look(look)
{
    setObjectName(QStringLiteral("hostRowActions"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(1);
    // These are in HostAction order. button() indexes m_buttons by the enum's value, and the names
    // array below follows the same order.
    const std::pair<HostAction, InventoryGlyph> actions[] = {
        {HostAction::ToggleConnection, InventoryGlyph::Connect},
        {HostAction::ToggleDetails, InventoryGlyph::Eye},
        {HostAction::EditGroup, InventoryGlyph::Tag},
        {HostAction::EditConnection, InventoryGlyph::Edit},
        {HostAction::Delete, InventoryGlyph::Trash},
    };
    for (const auto &[action, glyph] : actions) {
        auto *button = new InventoryButton(look, glyph, this);
        // Buttons are 24 px here; setCompact makes them 34 px.
        button->setSide(24);
        button->setDanger(action == HostAction::Delete);
        row->addWidget(button);
        m_buttons.append(button);
        // The action is copied into an init-capture because structured bindings cannot be captured
        // by a lambda before C++20.
        connect(button, &InventoryButton::clicked, this,
                [this, action = action] { Q_EMIT triggered(action); });
    }
    static const char *const names[] = {"hostActionConnection", "hostActionDetails", "hostActionGroup",
                                        "hostActionEdit", "hostActionDelete"};
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setObjectName(QLatin1String(names[i]));
    connect(&look, &WorkbenchLook::changed, this, &HostRowActions::retitle);
    // The bar is sized to its buttons now so the first sizeHint used to place it is right.
    adjustSize();
}

InventoryButton *HostRowActions::button(HostAction action) const
{
    // This lookup depends on m_buttons holding one button per HostAction in enum order.
    return m_buttons.at(int(action));
}

void HostRowActions::setCompact(bool compact)
{
    // A change of side changes the bar's size hint, so adjustSize follows and placeOverlays reads
    // the new width.
    for (InventoryButton *button : m_buttons)
        button->setSide(compact ? 34 : 24);
    adjustSize();
}

void HostRowActions::showFor(const ConnectionRecord &connection, bool detailsShown, bool busy)
{
    m_connectionId = connection.id;
    m_connectionName = connectionDisplayName(connection);
    m_connected = isLive(connection.status);
    m_detailsShown = detailsShown;
    // The bar stays shown on a busy row, but none of its actions can be used.
    for (InventoryButton *button : m_buttons)
        button->setEnabled(!busy);
    retitle();
}

void HostRowActions::retitle()
{
    setAccessibleName(m_connectionName);
    ConnectionRecord shown;
    // A record with only the status set is enough for hostActionTitle. CONNECTING was already
    // folded into m_connected, and both states give the disconnect title.
    shown.status = m_connected ? ConnectionStatus::CONNECTED : ConnectionStatus::DISCONNECTED;
    for (int i = 0; i < m_buttons.size(); ++i) {
        InventoryButton *button = m_buttons[i];
        button->setTitle(hostActionTitle(m_look, HostAction(i), shown, m_detailsShown));
        // Which connection the button acts on, for whoever reads more than the title.
        button->setAccessibleDescription(m_connectionName);
    }
    button(HostAction::ToggleConnection)
        ->setGlyph(m_connected ? InventoryGlyph::Disconnect : InventoryGlyph::Connect);
    button(HostAction::ToggleDetails)
        ->setGlyph(m_detailsShown ? InventoryGlyph::EyeOff : InventoryGlyph::Eye);
}

void HostRowActions::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = m_look.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors.border.color, 1));
    painter.setBrush(colors.bgSecondary.color);
    // The half-pixel inset puts the 1 px border on whole pixels so the widget's edge does not cut
    // it; the corners have a radius of 7.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
}

} // namespace brivane::client
