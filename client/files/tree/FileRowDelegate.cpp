/*
 * Paints each row of the file views by hand from the model's roles, working left to right. It
 * draws the hover or highlight background, a depth-based indent, an optional arrow cell, the
 * folder or file glyph, and then the name in whatever width the right-hand parts leave. The right
 * edge is used up first by the hover mark and then by the size label, so the name is elided only
 * after both are placed. onAddMark tests clicks against the same right-hand strip and FileRowList
 * calls it on release, so the painted mark and the clickable area must keep the same width.
 */
#include "tree/FileRowDelegate.h"

#include "service/FileLabels.h"
#include "theme/ThemePalettes.h"
#include "tree/FileTreeModel.h"
#include "widgets/Glyph.h"
#include "widgets/WorkbenchLook.h"

#include <QPainter>
#include <QPainterPath>

namespace brivane::client {

namespace {

const QColor HIDDEN_GOLD(0xb8, 0x9a, 0x5a);

// Fills a small triangle centred in box. When open it points down and is 8 px wide by 5 px tall;
// when closed it points right and is 5 px wide by 8 px tall.
void paintArrow(QPainter &painter, const QRectF &box, bool open, const QColor &color)
{
    QPainterPath path;
    const QPointF c = box.center();
    if (open) {
        path.moveTo(c.x() - 4, c.y() - 2);
        path.lineTo(c.x() + 4, c.y() - 2);
        path.lineTo(c.x(), c.y() + 3);
    } else {
        path.moveTo(c.x() - 2, c.y() - 4);
        path.lineTo(c.x() + 3, c.y());
        path.lineTo(c.x() - 2, c.y() + 4);
    }
    path.closeSubpath();
    painter.fillPath(path, color);
}

} // namespace

FileRowDelegate::FileRowDelegate(const WorkbenchLook &look, bool showArrows, bool showSizes, QObject *parent)
    : QStyledItemDelegate(parent), m_look(look), m_arrows(showArrows), m_sizes(showSizes)
{
}

// Every row gets the same fixed height whatever the index, which matches the uniform item sizes
// FileRowList turns on.
QSize FileRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {200, ROW_HEIGHT};
}

// True when at lies inside the row and within the last ADD_MARK_WIDTH pixels before its right
// edge; for a row whose right is 299, that is x from 271 to 299.
bool FileRowDelegate::onAddMark(const QRect &row, const QPoint &at)
{
    return row.contains(at) && at.x() >= row.right() - ADD_MARK_WIDTH;
}

void FileRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    const ThemeColors &colors = m_look.colors();
    const bool hovered = option.state & QStyle::State_MouseOver;
    const bool highlighted = index.data(FileTreeModel::HighlightedRole).toBool();
    const bool directory = index.data(FileTreeModel::DirectoryRole).toBool();
    const bool loading = index.data(FileTreeModel::LoadingRole).toBool();
    const int depth = index.data(FileTreeModel::DepthRole).toInt();
    QRect row = option.rect;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A highlight outranks hover; a focused row gets the hover colour only when it is also
    // selected.
    if (highlighted)
        painter->fillRect(row, colors.accentSoft.color);
    else if (hovered || (option.state & QStyle::State_HasFocus && option.state & QStyle::State_Selected))
        painter->fillRect(row, colors.bgHover.color);
    // A row whose path is loading is drawn faded, and the opacity stays for the rest of the row
    // until the mark or restore resets it.
    if (loading)
        painter->setOpacity(0.55);

    // The indent is an 8 px margin plus INDENT per level; a row at depth 2 starts at left + 36.
    int x = row.left() + 8 + depth * INDENT;
    const int mid = row.center().y();
    // The arrow column is reserved whenever arrows are on, even for files, so names at the same
    // depth line up.
    if (m_arrows) {
        const QRectF arrowBox(x, mid - 7, 14, 14);
        if (directory) {
            // While a directory's listing loads, an ellipsis takes the place of its arrow.
            if (loading)
                painter->drawText(arrowBox, Qt::AlignCenter, QStringLiteral("…"));
            else
                paintArrow(*painter, arrowBox, index.data(FileTreeModel::ExpandedRole).toBool(),
                           colors.textSecondary.color);
        }
        x += 16;
    }
    const QColor glyphColor = directory ? colors.accent.color : colors.textSecondary.color;
    paintGlyph(*painter, directory ? Glyph::Folder : Glyph::Files, QRectF(x, mid - 8, 16, 16), glyphColor);
    x += 22;

    const bool hidden = index.data(FileTreeModel::HiddenRole).toBool();
    painter->setFont(m_look.font(-1, highlighted ? QFont::Medium : QFont::Normal));
    // The name's space ends 8 px inside the row, less the mark's width while the row is hovered
    // and the mark is enabled.
    int right = row.right() - 8;
    if (hovered && m_addMark)
        right -= ADD_MARK_WIDTH;
    if (m_sizes && !directory) {
        const QVariant size = index.data(FileTreeModel::SizeRole);
        // A missing size (an invalid variant) draws no label and leaves the name its full width.
        if (size.isValid()) {
            const QString label = fileSizeLabel(size.toLongLong());
            painter->setPen(colors.textDim.color);
            const int width = painter->fontMetrics().horizontalAdvance(label);
            painter->drawText(QRect(right - width, row.top(), width, row.height()), Qt::AlignVCenter, label);
            // The label sits flush against the current right edge, and 10 px of gap is kept before
            // the name.
            right -= width + 10;
        }
    }
    // Hidden entries take the gold even when highlighted.
    painter->setPen(hidden ? HIDDEN_GOLD : highlighted ? colors.accent.color : colors.text.color);
    // The middle of the name is elided to fit; max(0, ...) keeps a very narrow row from producing
    // a negative width.
    const QString name = painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(),
                                                           Qt::ElideMiddle, std::max(0, right - x));
    painter->drawText(QRect(x, row.top(), std::max(0, right - x), row.height()), Qt::AlignVCenter, name);

    if (hovered && m_addMark) {
        // The mark is drawn at full opacity even on a faded, loading row.
        painter->setOpacity(1.0);
        paintGlyph(*painter, Glyph::Sparkles, QRectF(row.right() - ADD_MARK_WIDTH + 6, mid - 8, 16, 16),
                   colors.accent.color);
    }
    // Restores the antialiasing, opacity, font and pen changed above, so the next row starts
    // clean.
    painter->restore();
}

} // namespace brivane::client
