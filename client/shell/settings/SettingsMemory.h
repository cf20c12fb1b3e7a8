#pragma once

#include "settings/UpdateCheck.h"

#include <QObject>
#include <QPoint>
#include <QSize>

namespace brivane::client {

// What the settings dialog keeps from one opening to the next while the workbench lives: its size in the
// wide presentation and the update check.
class SettingsMemory : public QObject
{
    Q_OBJECT
public:
    static constexpr QSize DEFAULT_SIZE {960, 640};
    static constexpr QSize MINIMUM_SIZE {700, 460};

    explicit SettingsMemory(UpdateCheck::Routine updateRoutine, QObject *parent = nullptr);

    QSize size() const { return m_size; }
    // Never under the minimum; there is no upper bound.
    void setSize(QSize size);

    UpdateCheck &updateCheck() { return *m_updateCheck; }

private:
    QSize m_size = DEFAULT_SIZE;
    UpdateCheck *m_updateCheck;
};

// The size while the grip is dragged: the start size grown by the pointer's movement, never under the
// minimum.
QSize grippedSize(QSize start, QPoint movement);

} // namespace brivane::client
