#pragma once

#include <QStyledItemDelegate>

namespace brivane::client {

class WorkbenchLook;

// Paints one tree or listing row: indentation by depth, the arrow of a directory (dots while it loads), a
// folder or file glyph, the name (hidden entries in muted gold), the size when asked for, and on hover the
// "add to context" mark at the right.
class FileRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int ROW_HEIGHT = 34;
    static constexpr int INDENT = 14;
    static constexpr int ADD_MARK_WIDTH = 28;

    FileRowDelegate(const WorkbenchLook &look, bool showArrows, bool showSizes, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Whether a point of a row rectangle is on its "add to context" mark.
    static bool onAddMark(const QRect &row, const QPoint &at);
    void setAddMarkShown(bool shown) { m_addMark = shown; }

private:
    const WorkbenchLook &m_look;
    bool m_arrows;
    bool m_sizes;
    bool m_addMark = true;
};

} // namespace brivane::client
