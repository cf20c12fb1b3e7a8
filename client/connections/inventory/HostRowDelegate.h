#pragma once

#include <QStyledItemDelegate>

#include <optional>

namespace brivane::client {

class WorkbenchLook;

// Paints the rows of the host inventory: status dot, name, status chip, endpoint, jump badge and group,
// the current connection on an accent tint with an accent bar. Widgets laid over a row (the action bar,
// the group editor) are left room: the texts under them are cut short or left out.
class HostRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit HostRowDelegate(const WorkbenchLook &look, QObject *parent = nullptr);

    void setCompact(bool compact) { m_compact = compact; }
    bool compact() const { return m_compact; }
    // The row under the action bar and the bar's width.
    void setActionRow(int row, int barWidth);
    // The row whose group is being edited: its group name is not drawn.
    void setEditingRow(int row) { m_editingRow = row; }
    // The turn of the spinner drawn on a busy row.
    void setSpinnerAngle(qreal degrees) { m_spinnerAngle = degrees; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    const WorkbenchLook &m_look;
    bool m_compact = false;
    int m_actionRow = -1;
    int m_actionWidth = 0;
    int m_editingRow = -1;
    qreal m_spinnerAngle = 0;
};

} // namespace brivane::client
