#pragma once

#include "inventory/HostRowActions.h"

#include <QListView>

class QTimer;

namespace brivane::client {

class GroupEditor;
class HostListModel;
class HostRowDelegate;
class WorkbenchLook;

// The list of host rows. Rows are painted, not built, and all have one height, so only the rows in view
// cost anything however long the list. One action bar follows the row under the pointer, or the current
// row when the pointer is elsewhere; the group editor opens over the row it edits.
class HostListView : public QListView
{
    Q_OBJECT
public:
    HostListView(const WorkbenchLook &look, HostListModel &model, QWidget *parent = nullptr);

    HostListModel &hostModel() const { return m_model; }
    HostRowActions *actionBar() const { return m_actions; }
    GroupEditor *groupEditor() const { return m_editor; }
    // -1 while no row has the bar.
    int actionRow() const { return m_actionRow; }
    void setCompact(bool compact);

    // Opens the group editor on the connection's row with that text.
    void editGroup(const QString &connectionId, const QString &text);
    void closeGroupEditor();
    bool editingGroup() const;

    // The rectangle of a row in the viewport's coordinates (empty when the connection is not listed).
    QRect rowRect(const QString &connectionId) const;

Q_SIGNALS:
    void chosen(const QString &connectionId);
    void actionTriggered(const QString &connectionId, HostAction action);
    void contextMenuRequested(const QString &connectionId, QPoint globalPosition);
    void groupSaved(const QString &connectionId, const QString &text);

protected:
    bool viewportEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void placeOverlays();
    void followBusy();
    void setHoverRow(int row);

    const WorkbenchLook &m_look;
    HostListModel &m_model;
    HostRowDelegate *m_delegate = nullptr;
    HostRowActions *m_actions = nullptr;
    GroupEditor *m_editor = nullptr;
    QTimer *m_spinner = nullptr;
    bool m_compact = false;
    int m_hoverRow = -1;
    int m_actionRow = -1;
    qreal m_spinnerAngle = 0;
};

} // namespace brivane::client
