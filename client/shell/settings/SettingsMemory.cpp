/*
 * Keeps the dialog's wide size, never under the minimum, and owns the update check as a child
 * object; grippedSize applies the same floor while the grip is dragged.
 */
#include "settings/SettingsMemory.h"

#include <algorithm>

namespace brivane::client {

SettingsMemory::SettingsMemory(UpdateCheck::Routine updateRoutine, QObject *parent)
    : QObject(parent), m_updateCheck(new UpdateCheck(std::move(updateRoutine), this))
{
}

void SettingsMemory::setSize(QSize size)
{
    m_size = size.expandedTo(MINIMUM_SIZE);
}

QSize grippedSize(QSize start, QPoint movement)
{
    // Each axis is clamped on its own: a start of 800x500 moved by (-150, 20) gives max(700, 650)
    // by max(460, 520), so 700x520.
    return QSize(std::max(SettingsMemory::MINIMUM_SIZE.width(), start.width() + movement.x()),
                 std::max(SettingsMemory::MINIMUM_SIZE.height(), start.height() + movement.y()));
}

} // namespace brivane::client
