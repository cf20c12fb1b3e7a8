#pragma once

#include "workbench/state/WorkbenchLayout.h"

#include <QObject>

namespace brivane::client {

enum class CompactView { Servers, Terminal, Ai, Settings };

// What the compact layout shows: one view at a time, and the state it shares with the views and dialogs
// it borrows from the workbench (the dialogs' open flags and section, the active terminal session).
// Made anew each time the compact layout is, so every showing starts on "servers".
class CompactState : public QObject
{
    Q_OBJECT
public:
    explicit CompactState(QObject *parent = nullptr);

    CompactView view() const { return m_view; }
    void setView(CompactView view);

    WorkbenchLayout &shared() { return m_shared; }
    const WorkbenchLayout &shared() const { return m_shared; }

Q_SIGNALS:
    void changed();

private:
    void followShared();

    CompactView m_view = CompactView::Servers;
    WorkbenchLayout m_shared;
    bool m_settingsWasOpen = false;
};

} // namespace brivane::client
