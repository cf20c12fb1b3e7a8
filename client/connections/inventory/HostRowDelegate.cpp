/*
 * Paints each host row from the HostListModel behind the index, placing every part with
 * HostRowGeometry for the row's rectangle and compact mode. HostListView sets its state before
 * repainting: compact mode, the action row and the bar's width, the editing row and the spinner
 * angle. Texts are measured and elided against the room left after chips, badges and overlays, so
 * nothing is drawn under a widget laid over the row.
 */
#include "inventory/HostRowDelegate.h"

#include "inventory/HostListModel.h"
#include "inventory/HostRowGeometry.h"
#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QPainter>
#include <QPainterPath>

namespace brivane::client {

namespace {

QColor statusColor(ConnectionStatus status, const ThemeColors &colors)
{
    switch (status) {
    case ConnectionStatus::CONNECTED:
        return colors.green.color;
    case ConnectionStatus::CONNECTING:
        return colors.yellow.color;
    case ConnectionStatus::FAILED:
        return colors.red.color;
    default:
        // Disconnected and any other status use the dim text color.
        return colors.textDim.color;
    }
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// A rounded pill with its text; returns its width.
int paintPill(QPainter &painter, const QRect &line, int right, const QString &text, const QColor &ink,
              const QColor &fill, const QFont &font)
{
    painter.setFont(font);
    // There are 7 px of padding on each side, so text 50 px wide gives a pill 64 px wide that ends
    // at right.
    const int width = painter.fontMetrics().horizontalAdvance(text) + 14;
    // The pill is the font height plus 4 px, but never taller than the line.
    const int height = std::min(line.height(), painter.fontMetrics().height() + 4);
    const QRectF pill(right - width, line.center().y() - height / 2.0 + 0.5, width, height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // A radius of half the height gives fully round ends.
    painter.drawRoundedRect(pill, height / 2.0, height / 2.0);
    painter.setPen(ink);
    painter.drawText(pill, Qt::AlignCenter, text);
    return width;
}

} // namespace

HostRowDelegate::HostRowDelegate(const WorkbenchLook &look, QObject *parent)
    : QStyledItemDelegate(parent), m_look(look)
{
}

void HostRowDelegate::setActionRow(int row, int barWidth)
{
    m_actionRow = row;
    m_actionWidth = barWidth;
}

QSize HostRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Every row has the same height, 78 px or 122 px in compact mode, which matches the view's
    // uniform item sizes.
    return {option.rect.width(), HostRowGeometry::rowHeight(m_compact)};
}

void HostRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    const auto *model = qobject_cast<const HostListModel *>(index.model());
    // Nothing is painted for a model that is not a HostListModel.
    if (!model)
        return;
    const int row = index.row();
    const ConnectionRecord &connection = model->connectionAt(row);
    const ThemeColors &colors = m_look.colors();
    const HostRowGeometry g = HostRowGeometry::of(option.rect, m_compact);
    const bool current = model->isCurrent(row);
    const bool hovered = option.state & QStyle::State_MouseOver;
    const bool selected = option.state & QStyle::State_Selected;
    // The focus ring is drawn only when the row has focus in an active window.
    const bool keyboardFocus =
        (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Active);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // Surface.
    QColor surface = Qt::transparent;
    // The current connection's tint wins over hover and selection.
    if (current)
        surface = colors.accentSoft.color;
    else if (hovered || selected)
        surface = colors.bgHover.color;
    painter->setPen(keyboardFocus ? QPen(withAlpha(colors.accent.color, 0.7), 1) : Qt::NoPen);
    painter->setBrush(surface);
    painter->drawRoundedRect(QRectF(g.card).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    if (current) {
        QPainterPath bar;
        // The accent bar is 3 px wide on the card's left edge and stays 10 px clear of the card's
        // top and bottom.
        bar.addRoundedRect(QRectF(g.card.left(), g.card.top() + 10, 3, g.card.height() - 20), 1.5, 1.5);
        painter->fillPath(bar, colors.accent.color);
    }

    // Status dot, or a spinner while the connection is being deleted.
    const QColor status = statusColor(connection.status, colors);
    if (model->isBusy(row)) {
        painter->setPen(QPen(colors.accent.color, 1.8, Qt::SolidLine, Qt::RoundCap));
        painter->setBrush(Qt::NoBrush);
        const QRectF ring = QRectF(g.dot).adjusted(-1, -1, 1, 1);
        // Qt angles are in sixteenths of a degree and run counter-clockwise, so the negated angle
        // turns the arc clockwise as the angle grows; the 270-degree span leaves a quarter of the
        // ring open.
        painter->drawArc(ring, int(-m_spinnerAngle * 16), 270 * 16);
    } else {
        painter->setPen(Qt::NoPen);
        if (connection.status == ConnectionStatus::CONNECTED) {
            // A connected dot gets a halo at 25% opacity, 2.5 px wider on each side.
            painter->setBrush(withAlpha(status, 0.25));
            painter->drawEllipse(QRectF(g.dot).adjusted(-2.5, -2.5, 2.5, 2.5));
        }
        painter->setBrush(status);
        painter->drawEllipse(QRectF(g.dot).adjusted(1, 1, -1, -1));
    }

    // First line: name and status chip.
    const int chipWidth =
        paintPill(*painter, g.firstLine, g.firstLine.right(), model->statusTextOf(connection), status,
                  withAlpha(status, 0.14), m_look.font(-3, QFont::Medium));
    painter->setFont(m_look.font(0, QFont::DemiBold));
    painter->setPen(colors.text.color);
    // The chip is painted first because its width, plus an 8 px gap, is taken from the name's
    // room.
    const QRect name = g.firstLine.adjusted(0, 0, -(chipWidth + 8), 0);
    painter->drawText(
        name, Qt::AlignLeft | Qt::AlignVCenter,
        painter->fontMetrics().elidedText(connectionDisplayName(connection), Qt::ElideRight, name.width()));

    // Room left for the action bar when it sits on this row.
    const int roomRight = row == m_actionRow ? m_actionWidth + 8 : 0;

    // Second line: endpoint.
    painter->setFont(m_look.font(-2));
    painter->setPen(colors.textSecondary.color);
    // The endpoint is elided in the middle, so both its start and its end stay visible.
    const QRect endpoint = g.secondLine.adjusted(0, 0, -roomRight, 0);
    painter->drawText(
        endpoint, Qt::AlignLeft | Qt::AlignVCenter,
        painter->fontMetrics().elidedText(model->endpointOf(connection), Qt::ElideMiddle, endpoint.width()));

    // Third line: jump badge, "Group" and the group; the group editor covers it while it is open.
    if (row == m_editingRow) {
        // The group editor covers the third line, so nothing more is drawn; restore balances the
        // save above.
        painter->restore();
        return;
    }
    QRect third = g.thirdLine.adjusted(0, 0, -roomRight, 0);
    int x = third.left();
    if (connection.jumpEnabled) {
        painter->setFont(m_look.font(-3, QFont::DemiBold));
        const QString badge = m_look.t(QStringLiteral("jumpHostBadge"));
        const int width = painter->fontMetrics().horizontalAdvance(badge) + 12;
        paintPill(*painter, third, x + width, badge, colors.accent.color,
                  withAlpha(colors.accent.color, 0.14), m_look.font(-3, QFont::DemiBold));
        // The "Group" label starts 6 px after the badge.
        x += width + 6;
    }
    painter->setFont(m_look.font(-2));
    painter->setPen(colors.textDim.color);
    const QString label = m_look.t(QStringLiteral("groupLabel"));
    painter->drawText(QRect(x, third.top(), third.right() - x, third.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, label);
    x += painter->fontMetrics().horizontalAdvance(label) + 6;
    // The group name is drawn only if the label left room for it, and it is elided at the right.
    if (x < third.right()) {
        painter->setFont(m_look.font(-2, QFont::Medium));
        painter->setPen(colors.textSecondary.color);
        painter->drawText(QRect(x, third.top(), third.right() - x, third.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(model->groupTextOf(connection), Qt::ElideRight,
                                                            third.right() - x));
    }
    painter->restore();
}

} // namespace brivane::client
