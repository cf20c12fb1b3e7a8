#pragma once

#include "compact/CompactState.h"
#include "workbench/slots/LayoutDialogs.h"
#include "workbench/slots/WorkbenchSlots.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>

class QStackedWidget;

namespace brivane::client {

class ClientServices;
class CompactHeader;
class CompactNavBar;
class CompactSettingsPage;
class WorkbenchLook;

// What a signed-in user sees in a narrow window: the header over one view at a time (the host
// inventory, the terminal, the assistant or a small settings page) and the navigation bar along the
// bottom. The views are the workbench's own, made by the same slots in their compact presentation, and
// the connection editor and the settings dialog open over the window as they do there.
class CompactLayout : public QWidget
{
    Q_OBJECT
public:
    explicit CompactLayout(ClientServices &services, const WorkbenchSlots &views = {},
                           QWidget *parent = nullptr);
    ~CompactLayout() override;

    CompactState &state() { return m_state; }
    CompactHeader *header() const { return m_header; }
    CompactNavBar *navBar() const { return m_navBar; }
    CompactSettingsPage *settingsPage() const { return m_settingsPage; }
    // The view's widget, made when the view is first chosen.
    QWidget *view(CompactView view) const { return m_built.value(view); }
    QDialog *connectionEditor() const { return m_dialogs.connectionEditor(); }
    QDialog *settingsDialog() const { return m_dialogs.settingsDialog(); }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void render();
    QWidget *build(CompactView view);
    void followDialogs();

    ClientServices &m_services;
    WorkbenchSlots m_views;
    CompactState m_state;
    std::unique_ptr<WorkbenchLook> m_look;
    CompactHeader *m_header;
    QStackedWidget *m_body;
    CompactNavBar *m_navBar;
    CompactSettingsPage *m_settingsPage = nullptr;
    QHash<CompactView, QWidget *> m_built;
    LayoutDialogs m_dialogs;
};

} // namespace brivane::client
