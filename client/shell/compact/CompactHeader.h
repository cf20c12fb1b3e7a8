#pragma once

#include <QWidget>

class QLabel;

namespace brivane::client {

class AccountStore;
class CompactState;
class ConnectionStore;
class IconButton;
class StatTile;
class StatusDot;
class WorkbenchLook;

// The top of the compact layout: the product, the current connection's status and the view's name, with
// add-connection and sign-out buttons; below, the online / hosts / offline tiles and, while some hosts
// are offline, a line saying how many wait to connect.
class CompactHeader : public QWidget
{
    Q_OBJECT
public:
    CompactHeader(const WorkbenchLook &look, CompactState &state, AccountStore &account,
                  ConnectionStore &connections, QWidget *parent = nullptr);

    StatusDot *statusDot() const { return m_dot; }
    QLabel *viewLabel() const { return m_viewLabel; }
    QLabel *subtitle() const { return m_subtitle; }
    // In full; the label shortens it to its width.
    QString subtitleText() const { return m_subtitleText; }
    IconButton *addConnectionButton() const { return m_addConnection; }
    IconButton *signOutButton() const { return m_signOut; }
    StatTile *onlineTile() const { return m_online; }
    StatTile *hostsTile() const { return m_hosts; }
    StatTile *offlineTile() const { return m_offline; }
    QLabel *offlineLine() const { return m_offlineLine; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void fitSubtitle();

    const WorkbenchLook &m_look;
    CompactState &m_state;
    AccountStore &m_account;
    ConnectionStore &m_connections;

    QLabel *m_name;
    StatusDot *m_dot;
    QLabel *m_viewLabel;
    QLabel *m_subtitle;
    QString m_subtitleText;
    IconButton *m_addConnection;
    IconButton *m_signOut;
    StatTile *m_online;
    StatTile *m_hosts;
    StatTile *m_offline;
    QLabel *m_offlineLine;
};

} // namespace brivane::client
