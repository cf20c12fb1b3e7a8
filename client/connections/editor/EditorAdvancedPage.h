#pragma once

#include "model/ConnectionRecord.h"

#include <QList>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace brivane::client {

class ConnectionEditorState;
class EditorField;
class EditorSwitchRow;
class SwitchToggle;
class WorkbenchLook;

// The editor's "Advanced" tab: time-outs, the jump host, the start-up command, compression, strict host
// key checking and, for an existing connection, the pinned host key.
class EditorAdvancedPage : public QWidget
{
    Q_OBJECT
public:
    EditorAdvancedPage(const WorkbenchLook &look, ConnectionEditorState &state, QWidget *parent = nullptr);

    struct HostKey
    {
        std::optional<QString> fingerprint;
        bool forgetting = false;
    };
    // `connections` is the store's list, which the jump host is chosen from.
    void render(const QList<ConnectionRecord> &connections, const HostKey &hostKey);

    QSlider *timeoutSlider() const { return m_timeoutSlider; }
    QSlider *keepaliveSlider() const { return m_keepaliveSlider; }
    SwitchToggle *jumpToggle() const;
    QComboBox *jumpHostBox() const { return m_jumpHostBox; }
    QLineEdit *startupCommandInput() const { return m_startupInput; }
    SwitchToggle *compressionToggle() const;
    SwitchToggle *strictHostKeyToggle() const;
    QLabel *hostKeyLabel() const { return m_hostKeyValue; }
    QPushButton *forgetHostKeyButton() const { return m_forgetHostKey; }

Q_SIGNALS:
    void edited();
    void forgetHostKeyRequested();

private:
    void renderSliders();
    void renderJumpHost(const QList<ConnectionRecord> &connections);
    void renderHostKey(const HostKey &hostKey);

    const WorkbenchLook &m_look;
    ConnectionEditorState &m_state;
    QSlider *m_timeoutSlider;
    QSlider *m_keepaliveSlider;
    EditorField *m_timeout;
    EditorField *m_keepalive;
    QWidget *m_jumpCard;
    EditorSwitchRow *m_jump;
    QWidget *m_jumpDetails;
    QComboBox *m_jumpHostBox;
    EditorField *m_jumpHost;
    QLabel *m_jumpEmptyHint;
    QLabel *m_jumpFlowHint;
    QLineEdit *m_startupInput;
    EditorField *m_startup;
    QWidget *m_switchCard;
    EditorSwitchRow *m_compression;
    EditorSwitchRow *m_strict;
    QWidget *m_hostKeyCard;
    QLabel *m_hostKeyTitle;
    QLabel *m_hostKeyValue;
    QLabel *m_hostKeyDescription;
    QPushButton *m_forgetHostKey;
};

} // namespace brivane::client
