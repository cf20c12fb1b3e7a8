#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

namespace brivane::client {

class AccountStore;
class CompactState;
class WorkbenchLook;

// The compact layout's settings view: a card that leads to the settings dialog and a card with the
// signed-in account and the way out.
class CompactSettingsPage : public QWidget
{
    Q_OBJECT
public:
    CompactSettingsPage(const WorkbenchLook &look, CompactState &state, AccountStore &account,
                        QWidget *parent = nullptr);

    QLabel *sectionsLine() const { return m_sections; }
    QLabel *accountName() const { return m_accountName; }
    QPushButton *reopenButton() const { return m_reopen; }
    QPushButton *signOutButton() const { return m_signOut; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void render();

    const WorkbenchLook &m_look;
    AccountStore &m_account;
    QFrame *m_settingsCard;
    QFrame *m_accountCard;
    QLabel *m_heading;
    QLabel *m_sections;
    QPushButton *m_reopen;
    QLabel *m_accountName;
    QPushButton *m_signOut;
};

} // namespace brivane::client
