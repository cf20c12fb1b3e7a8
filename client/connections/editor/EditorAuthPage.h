#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace brivane::client {

class ConnectionEditorState;
class EditorField;
class WorkbenchLook;

// The editor's "Authentication" tab: what is saved (when editing), the method, the user name, the
// password or private key (with its passphrase when the key is encrypted) and whether to remember it.
class EditorAuthPage : public QWidget
{
    Q_OBJECT
public:
    EditorAuthPage(const WorkbenchLook &look, ConnectionEditorState &state, QWidget *parent = nullptr);

    void render();

    QPushButton *passwordKindButton() const { return m_passwordKind; }
    QPushButton *privateKeyKindButton() const { return m_privateKeyKind; }
    QLineEdit *usernameInput() const { return m_usernameInput; }
    QLineEdit *passwordInput() const { return m_passwordInput; }
    QPlainTextEdit *privateKeyInput() const { return m_privateKeyInput; }
    QLineEdit *passphraseInput() const { return m_passphraseInput; }
    QCheckBox *rememberBox() const { return m_remember; }

Q_SIGNALS:
    void edited();

private:
    void renderSavedCard();

    const WorkbenchLook &m_look;
    ConnectionEditorState &m_state;
    QWidget *m_savedCard;
    QLabel *m_savedTitle;
    QLabel *m_savedText;
    QLabel *m_savedHint;
    QLabel *m_methodLabel;
    QWidget *m_methods;
    QPushButton *m_passwordKind;
    QPushButton *m_privateKeyKind;
    QLineEdit *m_usernameInput;
    QLineEdit *m_passwordInput;
    QPlainTextEdit *m_privateKeyInput;
    QLineEdit *m_passphraseInput;
    EditorField *m_username;
    EditorField *m_password;
    EditorField *m_privateKey;
    EditorField *m_passphrase;
    QCheckBox *m_remember;
    QLabel *m_securityNotice;
};

} // namespace brivane::client
