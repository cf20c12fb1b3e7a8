#pragma once

#include "workbench/state/WorkbenchLayout.h"

#include <QMap>
#include <QWidget>

namespace brivane::client {

class IconButton;
class WorkbenchLook;

// The 56 px column at the left: the monogram, one button per activity tab, and the settings button at
// the bottom. The active tab is drawn in the accent colour with a bar on the left edge.
class ActivityBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int WIDTH = 56;

    ActivityBar(const WorkbenchLook &look, WorkbenchLayout &layout, QWidget *parent = nullptr);

    IconButton *tabButton(ActivityTab tab) const { return m_tabs.value(tab); }
    IconButton *settingsButton() const { return m_settings; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void render();

    const WorkbenchLook &m_look;
    WorkbenchLayout &m_layout;
    QMap<ActivityTab, IconButton *> m_tabs;
    IconButton *m_settings;
};

} // namespace brivane::client
