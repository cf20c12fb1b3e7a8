#pragma once

#include "store/MonitorStore.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QScrollArea;
class QTableWidget;

namespace brivane::client {

class AppSettingsStore;
class ConnectionStore;
class IconButton;
class LanguageStore;
class MonitorGauge;
class MonitorSource;
class RefreshButton;
class ThemeStore;
class WorkbenchLook;

struct MonitorPanelContext
{
    ConnectionStore &connections;
    const LanguageStore &language;
    const ThemeStore &themes;
    const AppSettingsStore &settings;
    MonitorStore::Options options = {};
};

// The current connection's host at a glance: its facts, memory and disk gauges and its busiest
// processes, with when the figures were taken. The panel lives while the monitor is open, and collects
// only while it is on screen: it asks afresh each time it is shown and stops polling when hidden.
class MonitorPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int WIDTH = 320;

    MonitorPanel(MonitorPanelContext context, std::unique_ptr<MonitorSource> source,
                 std::function<void()> onClose, QWidget *parent = nullptr);
    ~MonitorPanel() override;

    MonitorStore &store() { return *m_store; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void render();
    void renderSnapshot(const MonitorSnapshot &snapshot, const ConnectionRecord &connection);
    void retranslate();
    void restyleAll();

    std::unique_ptr<MonitorSource> m_source;
    MonitorStore *m_store;
    WorkbenchLook *m_look;
    std::function<void()> m_onClose;

    QLabel *m_title;
    QLabel *m_subtitle;
    RefreshButton *m_refresh;
    IconButton *m_close;
    QScrollArea *m_scroll;
    QLabel *m_notice;
    QLabel *m_error;
    QLabel *m_takenAt;
    QWidget *m_figures;
    QWidget *m_hostBlock;
    QLabel *m_hostname;
    QLabel *m_os;
    QLabel *m_uptime;
    QLabel *m_load;
    MonitorGauge *m_cpu;
    MonitorGauge *m_memory;
    MonitorGauge *m_disk;
    QLabel *m_processesTitle;
    QTableWidget *m_processes;
    QLabel *m_noProcesses;
};

} // namespace brivane::client
