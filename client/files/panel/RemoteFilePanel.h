#pragma once

#include "panel/PanelTab.h"
#include "views/ConnectionViewContext.h"

#include <QWidget>

#include <functional>
#include <memory>

class QStackedWidget;

namespace brivane::client {

class HostInventoryView;
class PanelHeader;
class QuietPage;
class WorkbenchLook;

// The sidebar panel: a header with the tab's kicker and title, and the tab's page below it. "servers"
// is the host inventory; "files" and "sftp" show a quiet page until their views are plugged in with
// setFilesView()/setSftpView(). Every time the panel comes on screen it reloads the connection list,
// asking once per run for the links an earlier run left open to be closed.
class RemoteFilePanel : public QWidget
{
    Q_OBJECT
public:
    explicit RemoteFilePanel(const ConnectionViewContext &context, QWidget *parent = nullptr);
    ~RemoteFilePanel() override;

    void setActiveTab(PanelTab tab);
    PanelTab activeTab() const { return m_tab; }
    // The compact layout's larger rows and buttons.
    void setCompact(bool compact);

    // Replace the quiet page of a tab; the panel takes the widget.
    void setFilesView(QWidget *view);
    void setSftpView(QWidget *view);

    HostInventoryView *inventory() const { return m_inventory; }
    PanelHeader *header() const { return m_header; }
    QWidget *page(PanelTab tab) const;
    QWidget *shownPage() const;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void render();
    void replacePage(PanelTab tab, QWidget *view);

    const ConnectionViewContext m_context;
    std::unique_ptr<WorkbenchLook> m_look;
    PanelTab m_tab = PanelTab::Servers;
    PanelHeader *m_header;
    QStackedWidget *m_pages;
    HostInventoryView *m_inventory;
    QWidget *m_files;
    QWidget *m_sftp;
    QWidget *m_extensions;
};

} // namespace brivane::client
