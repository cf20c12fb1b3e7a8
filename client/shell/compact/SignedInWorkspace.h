#pragma once

#include "workbench/slots/WorkbenchSlots.h"

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace brivane::client {

class ClientServices;
class CompactLayout;
class Workbench;

// The signed-in view: the workbench in a window wider than the compact width, the compact layout
// otherwise, swapped as the window's width crosses that line. The workbench lives as long as this view
// and keeps its state while hidden; the compact layout is made anew each time it is shown.
class SignedInWorkspace : public QWidget
{
    Q_OBJECT
public:
    SignedInWorkspace(ClientServices &services, const WorkbenchSlots &views, QWidget *parent = nullptr);

    Workbench *workbench() const { return m_workbench; }
    // While the window is narrow.
    CompactLayout *compactLayout() const;

private:
    void fitWindowWidth(int width);

    ClientServices &m_services;
    WorkbenchSlots m_views;
    QStackedLayout *m_stack;
    Workbench *m_workbench;
    QPointer<CompactLayout> m_compact;
};

} // namespace brivane::client
