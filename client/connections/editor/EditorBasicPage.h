#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace brivane::client {

class ConnectionEditorState;
class EditorField;
class WorkbenchLook;

// The editor's "Basic" tab: name, host address, port and the connection checklist.
class EditorBasicPage : public QWidget
{
    Q_OBJECT
public:
    EditorBasicPage(const WorkbenchLook &look, ConnectionEditorState &state, QWidget *parent = nullptr);

    // Every input from the state, as on opening.
    void load();
    // Texts from the look, values and errors from the state.
    void render();

    QLineEdit *nameInput() const { return m_nameInput; }
    QLineEdit *hostInput() const { return m_hostInput; }
    QLineEdit *portInput() const { return m_portInput; }

Q_SIGNALS:
    void edited();

private:
    const WorkbenchLook &m_look;
    ConnectionEditorState &m_state;
    QLineEdit *m_nameInput;
    QLineEdit *m_hostInput;
    QLineEdit *m_portInput;
    EditorField *m_name;
    EditorField *m_host;
    EditorField *m_port;
    QWidget *m_checklist;
    QLabel *m_checklistTitle;
    QLabel *m_checklistText;
};

// Sets a line edit's text only when it differs, so the cursor stays where the user left it.
void syncText(QLineEdit *input, const QString &text);

} // namespace brivane::client
