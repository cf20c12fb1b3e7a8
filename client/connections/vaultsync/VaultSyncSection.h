#pragma once

#include "vaultsync/CloudVaultRecord.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace brivane::client {

class CloudVaultSync;
class ConnectionStore;
class SwitchToggle;
class WorkbenchLook;

// The cloud vault block of the settings: what the cloud holds, the sync switch with its state, the vault
// password, upload, restore and (confirmed) replace, and the last vault message. The password is kept in
// the field only while the window that shows it is open.
class VaultSyncSection : public QWidget
{
    Q_OBJECT
public:
    // Asked before the cloud vault is replaced; true goes ahead.
    using Confirm = std::function<bool(QWidget *parent, const QString &question)>;

    VaultSyncSection(CloudVaultSync &sync, ConnectionStore &connections, const WorkbenchLook &look,
                     QWidget *parent = nullptr);

    // Re-reads whether sync is on and unlocked and fetches the cloud record anew; answers to an earlier
    // refresh are dropped.
    void refresh();
    void clearPassword();
    // Buttons stacked instead of side by side (they also stack when the width is too small for both).
    void setCompact(bool compact);
    void setConfirm(Confirm confirm) { m_confirm = std::move(confirm); }

    bool busy() const { return m_busy; }
    QString message() const { return m_message; }

protected:
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Action { UPLOAD, RESTORE, REPLACE };

    QCoro::Task<> fetchRecord();
    QCoro::Task<> run(Action action);
    void switchToggled(bool on);
    void setMessage(const QString &message);
    QString remoteStatusText() const;
    void render();
    void placeButtons();

    CloudVaultSync &m_sync;
    ConnectionStore &m_connections;
    const WorkbenchLook &m_look;
    Confirm m_confirm;

    QLabel *m_description;
    QLabel *m_statusTitle;
    QLabel *m_status;
    QLabel *m_switchTitle;
    SwitchToggle *m_switch;
    QLabel *m_switchState;
    QLabel *m_passwordTitle;
    QLineEdit *m_password;
    QBoxLayout *m_buttons;
    QPushButton *m_upload;
    QPushButton *m_restore;
    QPushButton *m_replace;
    QLabel *m_messageLabel;

    bool m_enabled = false;
    bool m_unlocked = false;
    bool m_busy = false;
    bool m_compact = false;
    QString m_message;
    std::optional<CloudVaultRecord> m_record;
    quint64 m_fetches = 0;
};

} // namespace brivane::client
