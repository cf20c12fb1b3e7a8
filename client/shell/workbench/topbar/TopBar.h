#pragma once

#include "widgets/OverlayMenu.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace brivane::client {

class AccountButton;
class AccountStore;
class ConnectionChip;
class ConnectionStore;
class IconButton;
class RuntimeProfile;
class WorkbenchLayout;
class WorkbenchLook;

// The 52 px bar across the top: logo, product name, sidebar toggle, add-connection button and the
// current connection on the left; the assistant toggle and the account menu on the right. The chip and
// the account menu need a window at least 1024 px wide, the account name 1280 px.
class TopBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int HEIGHT = 52;

    TopBar(const WorkbenchLook &look, WorkbenchLayout &layout, AccountStore &account,
           ConnectionStore &connections, const RuntimeProfile &profile, QWidget *parent = nullptr);
    ~TopBar() override;

    // Shows and hides the parts that depend on the window's width.
    void fitWindowWidth(int windowWidth);

    IconButton *sidebarToggle() const { return m_sidebarToggle; }
    IconButton *addConnectionButton() const { return m_addConnection; }
    IconButton *assistantToggle() const { return m_assistantToggle; }
    ConnectionChip *connectionChip() const { return m_chip; }
    AccountButton *accountButton() const { return m_account; }
    // The open account menu, if any.
    OverlayMenu *accountMenu() const { return m_accountMenu; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void render();
    void renderChip();
    void renderAccount();
    void toggleAccountMenu();
    void openAccountSettings();

    const WorkbenchLook &m_look;
    WorkbenchLayout &m_layout;
    AccountStore &m_accountStore;
    ConnectionStore &m_connections;
    const RuntimeProfile &m_profile;
    int m_windowWidth = 0;

    QLabel *m_logo;
    QLabel *m_name;
    IconButton *m_sidebarToggle;
    IconButton *m_addConnection;
    ConnectionChip *m_chip;
    IconButton *m_assistantToggle;
    AccountButton *m_account;
    QPointer<OverlayMenu> m_accountMenu;
};

} // namespace brivane::client
