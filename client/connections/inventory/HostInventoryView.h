#pragma once

#include "inventory/HostRowActions.h"
#include "inventory/InventoryDialogs.h"
#include "model/ConnectionRecord.h"
#include "views/ConnectionViewContext.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;

namespace brivane::client {

class HostListModel;
class HostListView;
class InventoryToolbar;
class NoticeLine;
class WorkbenchLook;

// The "servers" tab of the sidebar panel: the user's SSH connections with search and group filter, each
// with its status and actions, and the header tools to add, import, export and refresh them. Clicking a
// row makes it the current connection, runs the connection-chosen action and connects it when it is
// not live. Dialogs for editing and for the SSH config import are opened by whoever builds this view,
// through its actions.
class HostInventoryView : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        // No record: a new connection.
        std::function<void(const std::optional<ConnectionRecord> &record)> openEditor;
        std::function<void()> openSshConfigImport;
        // After a row was clicked and its connection made current.
        std::function<void()> connectionChosen;
    };

    explicit HostInventoryView(const ConnectionViewContext &context, QWidget *parent = nullptr);
    ~HostInventoryView() override;

    void setActions(Actions actions) { m_actions = std::move(actions); }
    void setDialogs(InventoryDialogs dialogs) { m_dialogs = std::move(dialogs); }
    // Larger rows for the compact layout.
    void setCompact(bool compact);

    // The header tools; the panel that shows this view puts them into its header.
    InventoryToolbar *toolbar() const { return m_toolbar; }

    void choose(const QString &connectionId);
    void run(const QString &connectionId, HostAction action);
    void importConnections();
    void exportConnections();
    void refresh();
    // The export file name for the day, in UTC.
    static QString exportFileName(const QDateTime &now);

    QString searchText() const;
    // "__all__" or a normalised group.
    const QString &groupFilter() const { return m_groupFilter; }
    void setGroupFilter(const QString &filter);

    QLineEdit *searchField() const { return m_search; }
    QComboBox *groupFilterBox() const { return m_groups; }
    HostListView *list() const { return m_list; }
    HostListModel &model() const { return *m_model; }
    NoticeLine *errorLine() const { return m_error; }
    NoticeLine *noticeLine() const { return m_notice; }
    // The page shown in the body: the list, or one of the message pages.
    QWidget *shownPage() const;
    QLabel *messageLabel() const { return m_message; }

private:
    void render();
    void refilter();
    void renderGroupOptions();
    void showContextMenu(const QString &connectionId, QPoint globalPosition);
    void confirmAndDelete(const QString &connectionId);
    void saveGroup(const QString &connectionId, const QString &text);
    std::optional<ConnectionRecord> record(const QString &connectionId) const;

    const ConnectionViewContext m_context;
    std::unique_ptr<WorkbenchLook> m_look;
    Actions m_actions;
    InventoryDialogs m_dialogs;
    std::unique_ptr<HostListModel> m_model;
    InventoryToolbar *m_toolbar;
    QWidget *m_filterRow;
    QLineEdit *m_search;
    QComboBox *m_groups;
    NoticeLine *m_error;
    NoticeLine *m_notice;
    QStackedWidget *m_pages;
    HostListView *m_list;
    QWidget *m_emptyPage;
    QLabel *m_emptyTitle;
    QLabel *m_emptyHint;
    QLabel *m_message;
    QString m_groupFilter;
};

} // namespace brivane::client
