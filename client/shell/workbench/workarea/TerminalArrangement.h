#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace brivane::client {

class ResizeBar;
class WorkbenchLayout;
class WorkbenchLook;

// The "files" tab below the tab strip: the file editor workspace, the terminal, or both with a 4 px drag
// bar between them, as the terminal mode says. The editor is built on first use; until then the area
// says the file is loading.
class TerminalArrangement : public QWidget
{
    Q_OBJECT
public:
    static constexpr int SPLIT_BAR = 4;

    using EditorFactory = std::function<QWidget *(QWidget *parent)>;

    TerminalArrangement(const WorkbenchLook &look, WorkbenchLayout &layout, EditorFactory makeEditor,
                        QWidget *parent = nullptr);

    // Whether the current state puts the terminal here and the editor here.
    bool wantsTerminal() const;
    bool wantsEditor() const;
    // Takes the terminal view into this area (it stays wherever it is while not wanted here).
    void adoptTerminal(QWidget *terminal);

    QWidget *editor() const { return m_editor; }
    QLabel *loadingLabel() const { return m_loading; }
    ResizeBar *splitBar() const { return m_splitBar; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void place();
    void ensureEditor();
    void dragSplit(QPoint globalPosition);

    const WorkbenchLook &m_look;
    WorkbenchLayout &m_layout;
    EditorFactory m_makeEditor;
    QPointer<QWidget> m_editor;
    QPointer<QWidget> m_terminal;
    QLabel *m_loading;
    ResizeBar *m_splitBar;
    bool m_editorPending = false;
};

} // namespace brivane::client
