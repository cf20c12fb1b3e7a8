#pragma once

#include "workbench/slots/LayoutDialogs.h"
#include "workbench/slots/WorkbenchSlots.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace brivane::client {

class ActivityBar;
class ClientServices;
class ConnectionFollower;
class FileBrowserAccess;
class ResizeBar;
class TopBar;
class WorkArea;
class WorkbenchLayout;
class WorkbenchLook;

// What a signed-in user sees: the top bar over a row of the activity bar, the remote file panel, the
// work area and the assistant panel, with the connection editor and the settings dialog as modal
// dialogs. The views of other parts of the client come in through the slots.
class Workbench : public QWidget
{
    Q_OBJECT
public:
    static constexpr int SIDEBAR_BAR = 3;
    static constexpr int ASSISTANT_LINE = 1;
    static constexpr int ASSISTANT_GRAB = 7;

    explicit Workbench(ClientServices &services, const WorkbenchSlots &views = {}, QWidget *parent = nullptr);
    ~Workbench() override;

    WorkbenchLayout &layout() const { return *m_layout; }
    FileBrowserAccess &fileBrowser() const { return *m_fileBrowser; }
    TopBar *topBar() const { return m_topBar; }
    ActivityBar *activityBar() const { return m_activityBar; }
    WorkArea *workArea() const { return m_workArea; }
    ResizeBar *sidebarBar() const { return m_sidebarBar; }
    ResizeBar *assistantBar() const { return m_assistantBar; }
    // Built when first shown.
    QWidget *remoteFilePanel() const { return m_remoteFilePanel; }
    QWidget *assistantPanel() const { return m_assistantPanel; }
    QDialog *connectionEditor() const { return m_dialogs.connectionEditor(); }
    QDialog *settingsDialog() const { return m_dialogs.settingsDialog(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void render();
    void place();
    void followDialogs();

    ClientServices &m_services;
    WorkbenchSlots m_views;
    std::unique_ptr<WorkbenchLayout> m_layout;
    std::unique_ptr<WorkbenchLook> m_look;
    std::unique_ptr<FileBrowserAccess> m_fileBrowser;
    std::unique_ptr<ConnectionFollower> m_follower;

    TopBar *m_topBar;
    ActivityBar *m_activityBar;
    ResizeBar *m_sidebarBar;
    WorkArea *m_workArea;
    QWidget *m_assistantLine;
    ResizeBar *m_assistantBar;
    QPointer<QWidget> m_remoteFilePanel;
    QPointer<QWidget> m_assistantPanel;
    LayoutDialogs m_dialogs;

    int m_dragStartWidth = 0;
    int m_dragStartX = 0;
};

} // namespace brivane::client
