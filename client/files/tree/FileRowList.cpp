/*
 * A flat list view that turns mouse, keyboard and context-menu input into two row-number signals,
 * leaving selection itself to QListView. Clicks and Enter emit rowActivated, and a click also
 * reports whether it hit the delegate's add mark. The menu key and right clicks emit
 * menuRequested, with -1 when no row is involved.
 */
#include "tree/FileRowList.h"

#include "tree/FileRowDelegate.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace brivane::client {

FileRowList::FileRowList(QWidget *parent) : QListView(parent)
{
    setUniformItemSizes(true);
    // Mouse tracking and WA_Hover give the delegate State_MouseOver, which it needs for the hover
    // background and the add mark.
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAttribute(Qt::WA_Hover);
}

void FileRowList::mouseReleaseEvent(QMouseEvent *event)
{
    // The base handler runs first, so selection and the current index are already updated when the
    // signal goes out.
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    // A release on empty space below the rows emits nothing.
    if (index.isValid())
        Q_EMIT rowActivated(index.row(),
                            FileRowDelegate::onAddMark(visualRect(index), event->position().toPoint()));
}

void FileRowList::keyPressEvent(QKeyEvent *event)
{
    // Enter activates the current row but never counts as a hit on the mark.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        Q_EMIT rowActivated(currentIndex().row(), false);
        return;
    }
    if (event->key() == Qt::Key_Menu) {
        const QModelIndex index = currentIndex();
        // With no current row, the rect is empty and its centre maps to the viewport's top-left
        // corner.
        const QRect rect = index.isValid() ? visualRect(index) : QRect();
        Q_EMIT menuRequested(index.isValid() ? index.row() : -1, viewport()->mapToGlobal(rect.center()));
        return;
    }
    QListView::keyPressEvent(event);
}

void FileRowList::contextMenuEvent(QContextMenuEvent *event)
{
    // event->pos() is in the widget's own coordinates, so it is mapped into the viewport, where
    // indexAt works.
    const QModelIndex index = indexAt(viewport()->mapFrom(this, event->pos()));
    Q_EMIT menuRequested(index.isValid() ? index.row() : -1, event->globalPos());
}

} // namespace brivane::client
