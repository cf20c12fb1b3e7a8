#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QTimer;

namespace brivane::client {

class InventoryButton;
class WorkbenchLook;

// The host inventory's part of the panel header: the count of live connections (in a window at least
// 1180 px wide) and the buttons that add, import, export and refresh connections.
class InventoryToolbar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ONLINE_COUNT_MIN_WINDOW_WIDTH = 1180;

    explicit InventoryToolbar(const WorkbenchLook &look, QWidget *parent = nullptr);

    void setOnlineCount(int count);
    // The refresh icon spins while loading.
    void setLoading(bool loading);
    bool spinning() const;

    QLabel *onlineLabel() const { return m_online; }
    InventoryButton *addButton() const { return m_add; }
    InventoryButton *importButton() const { return m_import; }
    InventoryButton *sshConfigButton() const { return m_sshConfig; }
    InventoryButton *exportButton() const { return m_export; }
    InventoryButton *refreshButton() const { return m_refresh; }

Q_SIGNALS:
    void addRequested();
    void importRequested();
    void sshConfigImportRequested();
    void exportRequested();
    void refreshRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void followWindowWidth();

    const WorkbenchLook &m_look;
    QLabel *m_online;
    InventoryButton *m_add;
    InventoryButton *m_import;
    InventoryButton *m_sshConfig;
    InventoryButton *m_export;
    InventoryButton *m_refresh;
    QTimer *m_spin;
    QPointer<QWidget> m_watchedWindow;
    int m_count = 0;
    qreal m_angle = 0;
};

} // namespace brivane::client
