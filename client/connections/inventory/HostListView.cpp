/*
 * Shows the host rows in a QListView painted by HostRowDelegate, with one HostRowActions bar and
 * one GroupEditor laid over the rows as children of the viewport. placeOverlays alone decides
 * which row gets the bar, where the bar and the editor sit and how much room the delegate must
 * leave. It runs after every change that can move rows: hover, scrolling, resizing, layout, the
 * current row and model changes. A timer turns the spinner of the busy row while that connection
 * is listed. Clicks, Enter, the menu keys, bar buttons and the editor's save become signals that
 * carry the connection id.
 */
#include "inventory/HostListView.h"

#include "inventory/GroupEditor.h"
#include "inventory/HostListModel.h"
#include "inventory/HostRowDelegate.h"
#include "inventory/HostRowGeometry.h"
#include "widgets/WorkbenchLook.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

namespace brivane::client {

HostListView::HostListView(const WorkbenchLook &look, HostListModel &model, QWidget *parent)
    : QListView(parent), m_look(look), m_model(model)
{
    setObjectName(QStringLiteral("hostList"));
    setAccessibleName(look.t(QStringLiteral("hostInventory")));
    setModel(&model);
    m_delegate = new HostRowDelegate(look, this);
    setItemDelegate(m_delegate);
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    // Mouse tracking delivers mouseMoveEvent without a pressed button, and WA_Hover gives the
    // delegate State_MouseOver, so the hover row follows the pointer.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; outline: none; }"));
    // One wheel step is a third of a row: 78 / 3 = 26 pixels.
    verticalScrollBar()->setSingleStep(HostRowGeometry::ROW_HEIGHT / 3);

    // Both overlays are children of the viewport, so their geometry uses the same coordinates as
    // visualRect.
    m_actions = new HostRowActions(look, viewport());
    m_actions->hide();
    m_editor = new GroupEditor(look, viewport());
    m_editor->hide();
    m_spinner = new QTimer(this);
    // Ticks of 18 degrees every 40 ms make one full turn in 20 ticks, or 800 ms.
    m_spinner->setInterval(40);

    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) {
        Q_EMIT chosen(index.data(HostListModel::ConnectionIdRole).toString());
    });
    // The bar reports only the action; the id is the one its last showFor stored.
    connect(m_actions, &HostRowActions::triggered, this,
            [this](HostAction action) { Q_EMIT actionTriggered(m_actions->connectionId(), action); });
    connect(m_editor, &GroupEditor::saved, this, &HostListView::groupSaved);
    connect(m_editor, &GroupEditor::cancelled, this, &HostListView::closeGroupEditor);
    connect(m_spinner, &QTimer::timeout, this, [this] {
        m_spinnerAngle = std::fmod(m_spinnerAngle + 18, 360);
        m_delegate->setSpinnerAngle(m_spinnerAngle);
        // Only the busy row's rectangle is repainted, and nothing is repainted when that
        // connection is not listed.
        if (const auto busy = m_model.busyId(); busy && m_model.rowOf(*busy) >= 0)
            viewport()->update(visualRect(m_model.index(m_model.rowOf(*busy))));
    });
    // Runs after a reset or a data change, when rows may have moved, vanished or changed busy
    // state; the spinner, the hover row, the editor and the overlays are brought back in line with
    // the model.
    const auto relayout = [this] {
        followBusy();
        // The hovered row may now hold another connection; what the pointer is over is found again
        // when it moves.
        if (m_hoverRow >= m_model.rowCount())
            m_hoverRow = -1;
        // An editor left open for a connection that is gone would have no row to sit over.
        if (editingGroup() && m_model.rowOf(m_editor->connectionId()) < 0)
            closeGroupEditor();
        placeOverlays();
    };
    connect(&model, &QAbstractItemModel::modelReset, this, relayout);
    connect(&model, &QAbstractItemModel::dataChanged, this, relayout);
}

void HostListView::setCompact(bool compact)
{
    m_compact = compact;
    m_delegate->setCompact(compact);
    m_actions->setCompact(compact);
    verticalScrollBar()->setSingleStep(HostRowGeometry::rowHeight(compact) / 3);
    // With uniform item sizes the view keeps one row size, so a delayed relayout makes it ask the
    // delegate for the new height.
    scheduleDelayedItemsLayout();
    placeOverlays();
}

void HostListView::editGroup(const QString &connectionId, const QString &text)
{
    const int row = m_model.rowOf(connectionId);
    // Nothing happens when the connection is not listed.
    if (row < 0)
        return;
    // The row is scrolled into view first so that the editor is placed over a visible row.
    scrollTo(m_model.index(row));
    m_editor->open(connectionId, text);
    placeOverlays();
}

void HostListView::closeGroupEditor()
{
    if (!m_editor->isVisible())
        return;
    // This is read before hiding, because hiding the editor takes focus away from it. Focus
    // returns to the list only if it was inside the editor.
    const bool hadFocus = m_editor->isAncestorOf(QApplication::focusWidget());
    m_editor->hide();
    m_delegate->setEditingRow(-1);
    placeOverlays();
    viewport()->update();
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
}

bool HostListView::editingGroup() const
{
    // isHidden tracks the editor's own hide and show, so it stays false while the editor is open
    // even when the list itself is not shown.
    return !m_editor->isHidden();
}

QRect HostListView::rowRect(const QString &connectionId) const
{
    const int row = m_model.rowOf(connectionId);
    return row < 0 ? QRect() : visualRect(m_model.index(row));
}

void HostListView::placeOverlays()
{
    if (!m_actions || !m_editor)
        return; // setModel() reports a current row before the overlays exist
    // The group editor over the third line of its row.
    int editingRow = -1;
    if (editingGroup()) {
        editingRow = m_model.rowOf(m_editor->connectionId());
        const HostRowGeometry g = HostRowGeometry::of(visualRect(m_model.index(editingRow)), m_compact);
        // The editor is 26 px high (32 in compact rows), centred on the third line and reaching 2
        // px left of it and 4 px past its right end.
        const int height = m_compact ? 32 : 26;
        m_editor->setGeometry(g.thirdLine.left() - 2, g.thirdLine.center().y() - height / 2 + 1,
                              g.thirdLine.width() + 6, height);
    }
    // This is set even when it is -1, so the delegate draws the group again once the editor
    // closes.
    m_delegate->setEditingRow(editingRow);

    // The row under the pointer wins. With no such row the bar goes to the current row, and it
    // never goes to the row being edited.
    int row = m_hoverRow;
    if (row < 0 && currentIndex().isValid())
        row = currentIndex().row();
    if (row == editingRow)
        row = -1;
    // When the bar changes rows, the viewport is repainted so the old row gets its full texts back
    // and the new row leaves room for the bar.
    if (row != m_actionRow)
        viewport()->update();
    m_actionRow = row;
    // This also covers a hover or current row that lies past the end of the list.
    if (row < 0 || row >= m_model.rowCount()) {
        m_actionRow = -1;
        m_actions->hide();
        m_delegate->setActionRow(-1, 0);
        return;
    }
    const ConnectionRecord &connection = m_model.connectionAt(row);
    // A busy row still gets the bar, with its buttons disabled.
    m_actions->showFor(connection, m_model.detailsShown(connection.id), m_model.isBusy(row));
    const QSize size = m_actions->sizeHint();
    const HostRowGeometry g = HostRowGeometry::of(visualRect(m_model.index(row)), m_compact);
    // The bar is right-aligned so its right edge is actions.right(), and it is centred on the band
    // of the second and third lines.
    m_actions->setGeometry(g.actions.right() - size.width() + 1,
                           g.actions.center().y() - size.height() / 2 + 1, size.width(), size.height());
    m_actions->show();
    m_actions->raise();
    // The delegate shortens this row's endpoint and group by the bar's width.
    m_delegate->setActionRow(row, size.width());
}

void HostListView::followBusy()
{
    // Counts as busy only while the busy connection is still listed, so the timer stops when that
    // row disappears.
    const bool busy = m_model.busyId() && m_model.rowOf(*m_model.busyId()) >= 0;
    if (busy && !m_spinner->isActive())
        m_spinner->start();
    else if (!busy)
        m_spinner->stop();
}

void HostListView::setHoverRow(int row)
{
    // Skips the relayout when the row is unchanged, which is the case for most mouse moves.
    if (row == m_hoverRow)
        return;
    m_hoverRow = row;
    placeOverlays();
}

bool HostListView::viewportEvent(QEvent *event)
{
    // When the pointer leaves the viewport, the bar falls back to the current row.
    if (event->type() == QEvent::Leave)
        setHoverRow(-1);
    return QListView::viewportEvent(event);
}

void HostListView::mouseMoveEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    setHoverRow(index.isValid() ? index.row() : -1);
    QListView::mouseMoveEvent(event);
}

void HostListView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    // Enter chooses the current row like a click and is not passed on to QListView.
    if (current.isValid() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        Q_EMIT chosen(current.data(HostListModel::ConnectionIdRole).toString());
        return;
    }
    // The menu key, and Shift+F10 where there is none, open the row's menu at the row.
    if (current.isValid() &&
        (event->key() == Qt::Key_Menu ||
         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier))) {
        // The menu is placed at the centre of the row, not at the pointer.
        Q_EMIT contextMenuRequested(current.data(HostListModel::ConnectionIdRole).toString(),
                                    viewport()->mapToGlobal(visualRect(current).center()));
        return;
    }
    QListView::keyPressEvent(event);
}

void HostListView::contextMenuEvent(QContextMenuEvent *event)
{
    // A mouse request uses the row under the pointer and a keyboard request uses the current row;
    // a request over empty space opens nothing.
    QModelIndex index = event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
    if (!index.isValid())
        return;
    // The row is made current so the highlight and the bar show the row the menu is for.
    setCurrentIndex(index);
    QPoint at = event->globalPos();
    if (event->reason() != QContextMenuEvent::Mouse)
        at = viewport()->mapToGlobal(visualRect(index).center());
    Q_EMIT contextMenuRequested(index.data(HostListModel::ConnectionIdRole).toString(), at);
}

void HostListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    // Scrolling moves rows under a pointer that has not moved, so no mouse move arrives; the hover
    // row is found again from the cursor's position.
    m_hoverRow = -1;
    const QPoint pointer = viewport()->mapFromGlobal(QCursor::pos());
    if (viewport()->rect().contains(pointer) && indexAt(pointer).isValid())
        m_hoverRow = indexAt(pointer).row();
    placeOverlays();
}

void HostListView::updateGeometries()
{
    // The rows' rectangles may have moved, so the overlays follow them.
    QListView::updateGeometries();
    placeOverlays();
}

void HostListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // A new width moves the action band, so the bar and the editor are placed again.
    placeOverlays();
}

void HostListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    // The bar follows the new current row when the pointer is not over a row.
    placeOverlays();
}

} // namespace brivane::client
